// The utility's side of the receiver link: byte primitives with their tick timeouts, the
// command frame with echo check and retries, the status exchange that opens a connection,
// block, parameter-record and allocation-table transfers, erase, and the once-per-connection
// failure report. One Link per connection, held by its Session (session.h); it runs on the
// caller's thread and polls the port, letting the caller's user interface handle its events in
// every polling pass.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/link_protocol.h"
#include "util/serial/serial_port.h"

namespace zev::link {

// Running count of the window's 100 ms timer ticks, the clock of every link timeout. A count
// kept by a timer on the user-interface loop advances only through the event pump.
using TickSource = std::function<std::uint32_t()>;
// Lets the user interface handle its pending events (Exit clicks, timer ticks).
using EventPump = std::function<void()>;

// 100 ms ticks counted from the steady clock, for callers without a window timer.
TickSource clockTicks();

// Where the link's messages go (texts in UTF-8): the windows show a status line, a progress
// bar and message boxes; the command-line tool prints.
class LinkReporter {
  public:
    virtual ~LinkReporter() = default;
    // Beep and a modal error message with an OK button.
    virtual void showError(std::string_view message) = 0;
    virtual void showStatus(std::string_view /*text*/) {}
    virtual void showProgress(int /*percent*/) {}
};

inline constexpr std::string_view kOpenFailedMessage =
    "Erro abrindo porta serial !\r\nVerifique as configurações.";
inline constexpr std::string_view kLinkFailureMessage =
    "Erro de comunicação ou firmware incompatível !!!";
inline constexpr std::string_view kReadingParametersStatus = "Lendo parametros...";
inline constexpr std::string_view kWritingParametersStatus = "Gravando parametros...";
inline constexpr std::string_view kReadingDirectoryStatus = "Descarregando diretório...";
inline constexpr std::string_view kWaitingStatus = "Aguardando...";

// Files found in an allocation table. A file's blocks are taken to be contiguous from its
// first block.
struct FileAllocation {
    std::array<std::uint16_t, kFileNumbers> firstBlock{};  // 0 when the file is absent
    std::array<std::uint16_t, kFileNumbers> blockCount{};
    unsigned fileCount = 0;
    unsigned usedBlocks = 0;
};

using Block = std::array<std::uint8_t, kBlockSize>;
using ParameterRecord = std::array<std::uint8_t, kParameterRecordSize>;

class Link {
  public:
    Link(serial::SerialPort& port, TickSource ticks, EventPump pumpEvents, LinkReporter& reporter);

    // A window was shown: abort flag down, counters 0, port to open is `device`, flow control
    // none for the next connection.
    void beginConnection(std::string device);
    // A window closed: when the port is open, optionally send K, then purge and close it. After
    // an abort K is still sent, through hangUp: a receiver that answers learns that the
    // connection ended, one that went silent or was cut in a transfer is not waited for.
    void endConnection(bool sendEnd);
    // Ends the connection at the caller's request, without K or a message: the caller has
    // reported why itself.
    void raiseAbort() { m_aborted = true; }
    // The way out of a window, also after an abort: when the port is open, lets the receiver
    // finish what it was sending, sends the rejection and K once (no retries, no failure
    // report: a receiver that went silent costs one echo timeout), then purges and closes the
    // port. Runs on the steady clock without letting events through, so a window may call it
    // while it goes away; it takes well under a second.
    void hangUp();

    bool aborted() const { return m_aborted; }
    std::uint8_t firmwareVersion() const { return m_firmwareVersion; }
    std::uint16_t memorySize() const { return m_memorySize; }
    // An open port means the connection was opened by RequestStatus and not yet ended.
    bool portOpen() const { return m_port.isOpen(); }

    // A received byte, or nothing after 3 ticks or once aborted (no report: the caller's echo
    // or checksum comparison detects the loss).
    std::optional<std::uint8_t> ReadByte();
    // True when the byte left; after 3 ticks reports the link failure.
    bool WriteByte(std::uint8_t byte);
    // Frame, echo check and acknowledgement, up to 16 attempts; then the failure report.
    void SendCommand(Command command, std::uint16_t argument = 0);
    // Opens the port when needed and asks the receiver for its status; true when the
    // connection may proceed. Called in a loop until true or aborted.
    bool RequestStatus();
    // The block, when all of it arrived with a matching checksum.
    std::optional<Block> ReadBlock(std::uint16_t blockNumber);
    // The parameter record, when all of it arrived with a matching checksum.
    std::optional<ParameterRecord> ReadParameters();
    // Sends `record`; true when the receiver confirmed the checksum of what it received.
    bool WriteParameters(const ParameterRecord& record);
    // The files of the allocation table, when all of it arrived with a matching checksum.
    std::optional<FileAllocation> ReadAllocationTable();
    // Sends H and reads its replies, up to the first one that does not arrive (the receiver
    // went silent). Replies alone do not prove the memory empty: util::eraseMemory reads the
    // allocation table back.
    void EraseMemory();
    // Once per connection: the error message and the abort flag.
    void ReportLinkFailure();

  private:
    // One command frame: true once the receiver echoed it and the acknowledgement went out.
    bool attemptCommand(Command command, std::uint16_t argument);
    // Waits `duration`, letting events through; ends early once aborted.
    void pause(std::chrono::milliseconds duration);
    bool ticksElapsed(std::uint32_t start) const;
    // Reads `bytes.size()` bytes; false when one did not arrive.
    bool readInto(std::span<std::uint8_t> bytes, const std::function<void(std::size_t)>& progress);
    // Reads the two checksum bytes and compares them with the sum of `covered`.
    bool checksumMatches(std::span<const std::uint8_t> covered);

    serial::SerialPort& m_port;
    TickSource m_ticks;
    EventPump m_pumpEvents;
    LinkReporter& m_reporter;
    std::string m_device;

    bool m_aborted = false;
    unsigned m_statusFailures = 0;
    std::uint8_t m_firmwareVersion = 0;
    std::uint16_t m_memorySize = 0;
};

}  // namespace zev::link
