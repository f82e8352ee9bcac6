// The receiver's serial protocol as both ends see it: command frame, acknowledgement, command
// letters, memory geometry and the line's checksum. The utility is always the master: it sends
// a frame, the receiver echoes its last three bytes, the utility acknowledges and the
// command's own data exchange follows. Multi-byte numbers on the line are little-endian.
//
//   utility:  FF  letter  arg-lo  arg-hi          then FA (echo good) or FF FF FF FF (bad)
//   receiver:     letter  arg-lo  arg-hi
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zev::link {

inline constexpr std::uint8_t kFrameStart = 0xFF;
inline constexpr std::uint8_t kAcknowledge = 0xFA;
inline constexpr std::size_t kFrameSize = 4;   // start, letter, argument low, argument high
inline constexpr std::size_t kEchoSize = 3;    // letter, argument low, argument high
inline constexpr std::size_t kRejectSize = 4;  // start bytes sent after a wrong echo

// Command letters. What follows the acknowledgement is noted for each.
enum class Command : std::uint8_t {
    Open = 'J',             // nothing; always sent right before Status
    Status = 'G',           // receiver sends the status reply
    End = 'K',              // nothing; ends the connection
    SelectRecord = 'M',     // nothing; the next Read with argument 0 reads the parameter record
    Read = 'C',             // receiver sends 528 block bytes and their checksum
    PrepareWrite = 'F',     // receiver sends 2 bytes, discarded
    WriteRecord = 'D',      // utility sends the 528-byte record, receiver answers its checksum
    Commit = 'L',           // nothing; sent once a record write's checksum matched
    AllocationTable = 'E',  // receiver sends N - 128 table bytes and their checksum
    Erase = 'H',            // receiver sends 2 bytes per storage block
};

inline constexpr std::uint8_t letterByte(Command command) {
    return static_cast<std::uint8_t>(command);
}

// Status reply: ready byte, firmware version x 100, memory size in blocks (u16), 2 unused.
inline constexpr std::size_t kStatusReplySize = 6;
inline constexpr std::uint8_t kStatusReady = 1;
inline constexpr std::size_t kStatusVersion = 1;
inline constexpr std::size_t kStatusMemorySize = 2;
// Receivers below this version byte are driven with RTS/CTS flow control.
inline constexpr std::uint8_t kFirstVersionWithoutHandshake = 200;

// Memory: N blocks of 528 bytes; byte 0 of a storage block is its owning file's number and
// bytes 1 to 527 are file content. Blocks below 128 are not file storage.
inline constexpr std::size_t kBlockSize = 528;
inline constexpr std::size_t kBlockOwner = 0;
inline constexpr std::size_t kBlockDataSize = kBlockSize - 1;  // 527 bytes of file per block
inline constexpr std::size_t kParameterRecordSize = 528;
inline constexpr std::uint16_t kFirstStorageBlock = 128;
inline constexpr std::uint8_t kFreeBlock = 0xFF;   // allocation table entry of an unused block
inline constexpr std::size_t kFileNumbers = 255;   // files 0 to 254
inline constexpr std::size_t kChecksumSize = 2;    // byte sum, low byte first
inline constexpr std::size_t kEraseReplySize = 2;  // per storage block

// Storage blocks of a memory of `memorySize` blocks (none below 128).
inline constexpr std::size_t storageBlocks(std::uint16_t memorySize) {
    return memorySize > kFirstStorageBlock ? memorySize - kFirstStorageBlock : 0;
}

// Kilobytes of file data in `blocks` blocks, as the windows show them.
inline constexpr std::uint32_t kilobytes(std::uint32_t blocks) {
    return static_cast<std::uint32_t>(blocks * kBlockDataSize) >> 10;
}

// The receiver model named by a firmware version byte, or empty for an unknown receiver
// (whose parameters cannot be applied).
inline constexpr std::string_view receiverModel(std::uint8_t version) {
    if (version >= 110 && version <= 129) {
        return "ZEV-1e";
    }
    if (version >= 130 && version <= 199) {
        return "ZEV-1";
    }
    if (version >= 200 && version <= 249) {
        return "ZEV-A";
    }
    return {};
}

// Memory size in megabytes, as shown beside the model.
inline constexpr unsigned memoryMegabytes(std::uint16_t memorySize) {
    return memorySize >> 11;
}

}  // namespace zev::link
