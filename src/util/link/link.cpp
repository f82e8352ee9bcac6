#include "util/link/link.h"

#include <algorithm>
#include <thread>

#include "format/le.h"
#include "format/log_format.h"

namespace zev::link {

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kBaudRate = 115200;
constexpr std::uint32_t kTimeoutTicks = 3;  // a primitive gives up 200 to 300 ms after it started
constexpr int kCommandAttempts = 16;
constexpr auto kTickLength = 100ms;
// Longest single wait on the port between two polling passes: keeps the processor free
// while staying quick to see Exit and the next tick.
constexpr auto kPollWait = 5ms;

// Pauses of the protocol.
constexpr auto kAfterByteSent = 1ms;
constexpr auto kAfterAcknowledge = 3ms;
constexpr auto kAfterSelectRecord = 100ms;
constexpr auto kAfterCommit = 100ms;
constexpr auto kAfterRejectedEcho = 500ms;

// Status failures: at the 3rd the utility tries RTS/CTS, beyond the 5th it gives up.
constexpr unsigned kStatusFailuresBeforeHandshake = 3;
constexpr unsigned kStatusFailuresAllowed = 5;

// Progress of a record transfer: bytes so far / 5, so the bar is full before the end.
constexpr int kRecordProgressDivisor = 5;
constexpr int kFullProgress = 100;

// The hang-up's bounds: the receiver has finished an interrupted answer (the rest of a block,
// erase replies) once the line was quiet for kQuietLine, and is not waited for beyond
// kHangUpDrainLimit; the echo of K gets a primitive's timeout.
constexpr auto kQuietLine = 20ms;
constexpr auto kHangUpDrainLimit = 300ms;
constexpr auto kHangUpEchoLimit = 300ms;

int recordProgress(std::size_t bytesSoFar) {
    return std::min(kFullProgress, static_cast<int>(bytesSoFar) / kRecordProgressDivisor);
}

// What the receiver echoes of a command frame: the letter and the argument.
std::array<std::uint8_t, kEchoSize> commandEcho(Command command, std::uint16_t argument) {
    return {letterByte(command), static_cast<std::uint8_t>(argument & 0xFF),
            static_cast<std::uint8_t>(argument >> 8)};
}

std::array<std::uint8_t, kFrameSize> commandFrame(Command command, std::uint16_t argument) {
    const auto echo = commandEcho(command, argument);
    return {kFrameStart, echo[0], echo[1], echo[2]};
}

}  // namespace

TickSource clockTicks() {
    const auto start = std::chrono::steady_clock::now();
    return [start] {
        return static_cast<std::uint32_t>((std::chrono::steady_clock::now() - start) / kTickLength);
    };
}

Link::Link(serial::SerialPort& port, TickSource ticks, EventPump pumpEvents, LinkReporter& reporter)
    : m_port(port),
      m_ticks(std::move(ticks)),
      m_pumpEvents(pumpEvents ? std::move(pumpEvents) : [] {}),
      m_reporter(reporter) {}

void Link::beginConnection(std::string device) {
    m_device = std::move(device);
    m_aborted = false;
    m_statusFailures = 0;
    m_firmwareVersion = 0;
    m_memorySize = 0;
    if (m_port.isOpen()) {
        m_port.setFlowControl(serial::FlowControl::None);
    }
}

void Link::endConnection(bool sendEnd) {
    if (sendEnd && m_aborted) {
        hangUp();
        return;
    }
    if (!m_port.isOpen()) {
        return;
    }
    if (sendEnd) {
        SendCommand(Command::End);
    }
    m_port.purge();
    m_port.close();
}

void Link::hangUp() {
    if (!m_port.isOpen()) {
        return;
    }
    using Clock = std::chrono::steady_clock;
    // Bytes still coming of an interrupted answer would hide the echo of K.
    const auto drainEnd = Clock::now() + kHangUpDrainLimit;
    auto lastByte = Clock::now();
    while (Clock::now() < drainEnd && Clock::now() - lastByte < kQuietLine) {
        if (m_port.readByte()) {
            lastByte = Clock::now();
        } else {
            m_port.waitForInput(kPollWait);
        }
    }
    m_port.purge();
    const auto sendByte = [this](std::uint8_t byte) {
        const bool sent = m_port.writeByte(byte);
        std::this_thread::sleep_for(kAfterByteSent);
        return sent;
    };
    // The rejection completes a frame that the abort cut short, so that the receiver takes
    // the next one as K; it may echo the cut frame first, so K's echo is looked for in what
    // arrives.
    std::array<std::uint8_t, kRejectSize> rejection{};
    rejection.fill(kFrameStart);
    if (!std::ranges::all_of(rejection, sendByte) ||
        !std::ranges::all_of(commandFrame(Command::End, 0), sendByte)) {
        m_port.close();
        return;
    }
    const auto expectedEcho = commandEcho(Command::End, 0);
    std::array<std::uint8_t, kEchoSize> lastBytes{};
    const auto echoEnd = Clock::now() + kHangUpEchoLimit;
    while (Clock::now() < echoEnd) {
        const auto byte = m_port.readByte();
        if (!byte) {
            m_port.waitForInput(kPollWait);
            continue;
        }
        std::shift_left(lastBytes.begin(), lastBytes.end(), 1);
        lastBytes.back() = *byte;
        if (lastBytes == expectedEcho) {
            sendByte(kAcknowledge);
            break;
        }
    }
    m_port.purge();
    m_port.close();
}

bool Link::ticksElapsed(std::uint32_t start) const {
    return m_ticks() - start >= kTimeoutTicks;
}

void Link::pause(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (;;) {
        m_pumpEvents();
        const auto remaining = deadline - std::chrono::steady_clock::now();
        if (m_aborted || remaining <= 0s) {
            return;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(remaining, kPollWait));
    }
}

std::optional<std::uint8_t> Link::ReadByte() {
    const std::uint32_t start = m_ticks();
    while (!m_aborted && !ticksElapsed(start)) {
        m_pumpEvents();
        if (m_aborted) {
            break;
        }
        if (const auto byte = m_port.readByte()) {
            return byte;
        }
        m_port.waitForInput(kPollWait);
    }
    return std::nullopt;
}

bool Link::WriteByte(std::uint8_t byte) {
    const std::uint32_t start = m_ticks();
    while (!m_aborted && !ticksElapsed(start)) {
        m_pumpEvents();
        if (m_aborted) {
            break;
        }
        if (m_port.writeByte(byte)) {
            pause(kAfterByteSent);
            return true;
        }
        std::this_thread::sleep_for(kPollWait);
    }
    ReportLinkFailure();
    return false;
}

void Link::SendCommand(Command command, std::uint16_t argument) {
    for (int attempt = 0; attempt < kCommandAttempts; ++attempt) {
        if (m_aborted) {
            return;
        }
        m_pumpEvents();
        if (attemptCommand(command, argument) || m_aborted) {
            return;
        }
        for (std::size_t i = 0; i < kRejectSize; ++i) {
            WriteByte(kFrameStart);
        }
        pause(kAfterRejectedEcho);
    }
    ReportLinkFailure();
}

bool Link::attemptCommand(Command command, std::uint16_t argument) {
    m_port.purge();
    for (const std::uint8_t byte : commandFrame(command, argument)) {
        WriteByte(byte);
    }
    std::array<std::uint8_t, kEchoSize> echo{};
    for (std::uint8_t& byte : echo) {
        byte = ReadByte().value_or(0);
    }
    if (m_aborted || echo != commandEcho(command, argument)) {
        return false;
    }
    WriteByte(kAcknowledge);
    pause(kAfterAcknowledge);
    return true;
}

bool Link::RequestStatus() {
    if (m_aborted) {
        return false;
    }
    if (!m_port.isOpen() && !m_port.open({.device = m_device,
                                          .baudRate = kBaudRate,
                                          .flowControl = serial::FlowControl::None})) {
        m_aborted = true;
        m_reporter.showError(kOpenFailedMessage);
        return false;
    }
    SendCommand(Command::Open);
    SendCommand(Command::Status);

    std::array<std::uint8_t, kStatusReplySize> reply{};
    reply[0] = ReadByte().value_or(0);
    // A ready byte followed by a cut reply counts as a failed exchange, like a busy receiver.
    if (reply[0] == kStatusReady && readInto(std::span(reply).subspan(1), {})) {
        m_firmwareVersion = reply[kStatusVersion];
        m_memorySize = le::u16(reply, kStatusMemorySize);
        if (m_firmwareVersion >= kFirstVersionWithoutHandshake ||
            m_port.flowControl() != serial::FlowControl::None) {
            return true;
        }
        // Older receivers need RTS/CTS; the caller's loop repeats the exchange with it.
        m_port.setFlowControl(serial::FlowControl::RtsCts);
        return false;
    }
    if (m_aborted) {
        return false;
    }
    ++m_statusFailures;
    if (m_statusFailures == kStatusFailuresBeforeHandshake) {
        SendCommand(Command::End);
        m_port.setFlowControl(serial::FlowControl::RtsCts);
    }
    if (m_statusFailures > kStatusFailuresAllowed) {
        SendCommand(Command::End);
        ReportLinkFailure();
    }
    return false;
}

bool Link::readInto(std::span<std::uint8_t> bytes,
                    const std::function<void(std::size_t)>& progress) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = ReadByte();
        if (!byte) {
            return false;
        }
        bytes[i] = *byte;
        if (progress) {
            progress(i + 1);
        }
    }
    return true;
}

bool Link::checksumMatches(std::span<const std::uint8_t> covered) {
    std::array<std::uint8_t, kChecksumSize> checksum{};
    return readInto(checksum, {}) && le::u16(checksum, 0) == log::byteSum(covered);
}

std::optional<Block> Link::ReadBlock(std::uint16_t blockNumber) {
    if (m_aborted) {
        return std::nullopt;
    }
    SendCommand(Command::Read, blockNumber);
    Block block{};
    if (readInto(block, {}) && checksumMatches(block)) {
        return block;
    }
    return std::nullopt;
}

std::optional<ParameterRecord> Link::ReadParameters() {
    m_reporter.showStatus(kReadingParametersStatus);
    SendCommand(Command::SelectRecord);
    pause(kAfterSelectRecord);
    SendCommand(Command::Read, 0);

    ParameterRecord received{};
    const bool ok =
        readInto(received, [this](std::size_t n) { m_reporter.showProgress(recordProgress(n)); }) &&
        checksumMatches(received);
    m_reporter.showProgress(0);
    m_reporter.showStatus(kWaitingStatus);
    if (!ok) {
        return std::nullopt;
    }
    return received;
}

bool Link::WriteParameters(const ParameterRecord& record) {
    m_reporter.showStatus(kWritingParametersStatus);
    SendCommand(Command::PrepareWrite);
    ReadByte();
    ReadByte();

    SendCommand(Command::WriteRecord);
    for (std::size_t i = 0; i < record.size(); ++i) {
        if (!WriteByte(record[i])) {
            break;
        }
        m_reporter.showProgress(recordProgress(i + 1));
    }
    const bool confirmed = checksumMatches(record);
    if (confirmed) {
        SendCommand(Command::Commit);
        pause(kAfterCommit);
    }
    m_reporter.showStatus(kWaitingStatus);
    m_reporter.showProgress(0);
    return confirmed;
}

std::optional<FileAllocation> Link::ReadAllocationTable() {
    m_reporter.showStatus(kReadingDirectoryStatus);
    SendCommand(Command::AllocationTable);

    // Entries for blocks 128 to N-1, then the checksum. Progress counts block positions of N.
    const std::size_t entries = storageBlocks(m_memorySize);
    const std::size_t progressScale = std::max<std::size_t>(m_memorySize, kFirstStorageBlock);
    std::vector<std::uint8_t> table(entries + kChecksumSize);
    const bool complete = readInto(table, [&](std::size_t n) {
        const std::size_t position = kFirstStorageBlock + n - 1;
        m_reporter.showProgress(
            static_cast<int>(std::min<std::size_t>(kFullProgress, position * 100 / progressScale)));
    });
    m_reporter.showProgress(0);
    const std::span<const std::uint8_t> owners(table.data(), entries);
    if (!complete || le::u16(table, entries) != log::byteSum(owners)) {
        return std::nullopt;
    }

    FileAllocation allocation;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint8_t owner = owners[i];
        if (owner == kFreeBlock) {
            continue;
        }
        ++allocation.usedBlocks;
        if (allocation.blockCount[owner]++ == 0) {
            allocation.firstBlock[owner] = static_cast<std::uint16_t>(kFirstStorageBlock + i);
            ++allocation.fileCount;
        }
    }
    return allocation;
}

void Link::EraseMemory() {
    SendCommand(Command::Erase);
    for (std::uint32_t block = kFirstStorageBlock; block < m_memorySize && !m_aborted; ++block) {
        m_reporter.showProgress(static_cast<int>(block * 100 / m_memorySize));
        // Waiting out every missing reply of a silent receiver would take minutes.
        std::array<std::uint8_t, kEraseReplySize> reply{};
        if (!readInto(reply, {})) {
            return;
        }
    }
}

void Link::ReportLinkFailure() {
    if (m_aborted) {
        return;
    }
    // Raised before the message box, whose own event loop could otherwise report again.
    m_aborted = true;
    m_reporter.showError(kLinkFailureMessage);
}

}  // namespace zev::link
