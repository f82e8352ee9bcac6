/*
 * Plays a receiver on the master side of a pseudo-terminal. serve() runs one loop until the stop
 * flag is set. serveLoader() drives the SimulatedLoader with announcements, an idle timeout and
 * flash saving. serveLink() reads start byte, letter and 16-bit argument, and handleFrame() echoes
 * them, waits for the acknowledgement and lets answer() reply. Every byte passes through
 * receive(), which buffers reads and keeps a transcript, and send(), which paces bytes at the baud
 * rate; drawFault() and faulted() inject drops, flips, silences and delays from a seeded
 * generator, while setFaults() and replaceParameters() only stage values that handleFrame()
 * applies at the next frame.
 */
#include "sim/receiver/receiver.h"

#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>
#include <thread>
#include <utility>

#include "format/le.h"
#include "format/log_format.h"

namespace zev::sim {

namespace {

using namespace std::chrono_literals;
using link::Command;

constexpr auto kIdleWait = 200ms;        // between two frames
constexpr auto kByteTimeout = 1000ms;    // inside a frame or a record
constexpr auto kPollSlice = 20ms;        // longest wait before looking at the stop flag
constexpr std::size_t kPacingChunk = 6;  // bytes handed over together (about 0.5 ms at 115 200)
constexpr int kBitsPerByte = 10;         // start, 8 data, stop
constexpr std::uint8_t kNotReady = 0;
// The loader announces itself this often until the utility answers (a user switching the
// receiver on and off), and goes back to announcing after this long without a command.
constexpr auto kAnnouncementInterval = 300ms;
constexpr auto kLoaderIdle = 2s;
constexpr auto kLoaderPoll = 50ms;

using Clock = std::chrono::steady_clock;

// The two-byte little-endian byte sum sent after blocks, tables and the parameter record, and
// alone as the reply to a written record.
std::array<std::uint8_t, link::kChecksumSize> checksumBytes(std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, link::kChecksumSize> sum{};
    le::putU16(sum, 0, log::byteSum(data));
    return sum;
}

// Text for the frame log: a printable letter as itself, e.g. "R 7", any other letter in hex, e.g.
// "0x05 7".
std::string describeFrame(std::uint8_t letter, std::uint16_t argument) {
    if (std::isprint(letter) != 0) {
        return fmt::format("{:c} {}", static_cast<char>(letter), argument);
    }
    return fmt::format("0x{:02X} {}", letter, argument);
}

}  // namespace

SimulatedReceiver::SimulatedReceiver(ReceiverOptions options)
    : m_options(std::move(options)),
      m_random(m_options.faults.seed),
      m_memory(std::size_t{m_options.memorySize} * link::kBlockSize, link::kFreeBlock),
      m_parameters(plausibleParameterRecord()) {
    // Whether a loader is configured decides which of the two serve loops runs.
    if (m_options.loader) {
        m_loader.emplace(*m_options.loader);
    }
    if (!m_options.parameterFile.empty() && std::filesystem::exists(m_options.parameterFile)) {
        std::ifstream in(m_options.parameterFile, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        // A saved record replaces the built-in one only if it has exactly the record's size; any
        // other size stops construction instead of being partly used.
        if (bytes.size() != m_parameters.size()) {
            throw std::runtime_error(fmt::format("{}: a parameter record has {} bytes, not {}",
                                                 m_options.parameterFile.string(),
                                                 m_parameters.size(), bytes.size()));
        }
        std::copy(bytes.begin(), bytes.end(), m_parameters.begin());
    }
    if (!m_options.logFile.empty()) {
        // Opened for appending, so several runs add to one frame log.
        m_logFile.open(m_options.logFile, std::ios::app);
        if (!m_logFile) {
            throw std::runtime_error("cannot write the frame log " + m_options.logFile.string());
        }
    }
}

SimulatedReceiver::~SimulatedReceiver() = default;

void SimulatedReceiver::loadFile(std::span<const std::uint8_t> content) {
    if (m_nextFileNumber >= link::kFileNumbers) {
        throw std::runtime_error("the receiver holds at most 255 files");
    }
    // Rounds up to whole data blocks, with at least one, so an empty file still owns a block and a
    // file one byte longer than a block's data takes two.
    const std::size_t blocks = std::max<std::size_t>(
        1, (content.size() + link::kBlockDataSize - 1) / link::kBlockDataSize);
    if (m_nextFreeBlock + blocks > m_options.memorySize) {
        throw std::runtime_error(fmt::format(
            "a file of {} bytes needs {} blocks; the memory has {} left", content.size(), blocks,
            m_options.memorySize > m_nextFreeBlock ? m_options.memorySize - m_nextFreeBlock : 0));
    }
    for (std::size_t i = 0; i < blocks; ++i) {
        auto block =
            std::span(m_memory).subspan((m_nextFreeBlock + i) * link::kBlockSize, link::kBlockSize);
        block[link::kBlockOwner] = static_cast<std::uint8_t>(m_nextFileNumber);
        const auto piece = content.subspan(std::min(content.size(), i * link::kBlockDataSize));
        // The data goes after the first byte of the block; the tail of the last block keeps the
        // free-block filler.
        std::copy_n(piece.begin(), std::min(piece.size(), link::kBlockDataSize), block.begin() + 1);
    }
    // Files lie back to back: the next one starts at the block after this one's last.
    m_nextFreeBlock = static_cast<std::uint16_t>(m_nextFreeBlock + blocks);
    ++m_nextFileNumber;
}

std::vector<std::uint8_t> SimulatedReceiver::block(std::uint16_t number) const {
    // A number beyond the memory reads as a full free block instead of indexing past the end.
    if (number >= m_options.memorySize) {
        return std::vector<std::uint8_t>(link::kBlockSize, link::kFreeBlock);
    }
    const auto first = m_memory.begin() + std::ptrdiff_t{number} * link::kBlockSize;
    return {first, first + link::kBlockSize};
}

std::vector<std::uint8_t> SimulatedReceiver::receivedBytes() const {
    // A copy taken under the lock, so the caller gets a snapshot while the serving loop keeps
    // appending.
    std::lock_guard lock(m_transcriptMutex);
    return m_received;
}

std::vector<std::string> SimulatedReceiver::frameLog() const {
    std::lock_guard lock(m_transcriptMutex);
    return m_frameLog;
}

void SimulatedReceiver::clearTranscript() {
    std::lock_guard lock(m_transcriptMutex);
    m_received.clear();
    m_frameLog.clear();
}

void SimulatedReceiver::log(std::string line) {
    if (m_logFile.is_open()) {
        // std::endl flushes each line, so the file stays current while the simulator runs.
        m_logFile << line << std::endl;
    }
    std::lock_guard lock(m_transcriptMutex);
    m_frameLog.push_back(std::move(line));
}

std::optional<std::uint8_t> SimulatedReceiver::receive(std::chrono::milliseconds timeout,
                                                       const std::atomic<bool>& stop) {
    if (m_pushedBack) {
        // A start byte that handleFrame() put back comes out first, with no wait.
        return std::exchange(m_pushedBack, std::nullopt);
    }
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (m_inputPos < m_inputBuffer.size()) {
            return m_inputBuffer[m_inputPos++];
        }
        // Rounded up, so a fraction of a millisecond left still gives one more poll instead of a
        // timeout.
        const auto remaining =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (stop || remaining <= 0ms) {
            return std::nullopt;
        }
        pollfd input{.fd = m_terminal.masterFd(), .events = POLLIN, .revents = 0};
        // Each wait lasts at most kPollSlice, so a set stop flag is noticed within about 20 ms.
        const int waitMs = static_cast<int>(std::min(remaining, kPollSlice).count());
        // A poll timeout or error loops back and checks the deadline again.
        if (::poll(&input, 1, waitMs) <= 0) {
            continue;
        }
        std::array<std::uint8_t, 1024> buffer{};
        const ssize_t count = ::read(m_terminal.masterFd(), buffer.data(), buffer.size());
        if (count <= 0) {
            // Nobody on the other side right now: wait instead of spinning.
            std::this_thread::sleep_for(kPollSlice);
            // The deadline is checked again at the top of the loop, so this sleep can overrun it
            // by at most kPollSlice.
            continue;
        }
        // Up to 1024 bytes are read at once and handed out one per call; the transcript gets them
        // as read, including bytes the caller later ignores.
        m_inputBuffer.assign(buffer.begin(), buffer.begin() + count);
        m_inputPos = 0;
        std::lock_guard lock(m_transcriptMutex);
        m_received.insert(m_received.end(), m_inputBuffer.begin(), m_inputBuffer.end());
    }
}

void SimulatedReceiver::send(std::span<const std::uint8_t> bytes, const std::atomic<bool>& stop) {
    // Writes the chunk completely unless stop is set or a hard error comes; EAGAIN from the
    // non-blocking master, EINTR and a zero count wait up to kPollSlice for room, then retry.
    const auto writeAll = [&](std::span<const std::uint8_t> chunk) {
        while (!chunk.empty() && !stop) {
            const ssize_t written = ::write(m_terminal.masterFd(), chunk.data(), chunk.size());
            if (written > 0) {
                chunk = chunk.subspan(static_cast<std::size_t>(written));
            } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                return;  // the line is gone; the utility sees missing bytes
            } else {
                pollfd output{.fd = m_terminal.masterFd(), .events = POLLOUT, .revents = 0};
                ::poll(&output, 1, static_cast<int>(kPollSlice.count()));
            }
        }
    };
    // A baud rate of 0 means no pacing: all bytes are written at once.
    if (m_options.baudRate == 0) {
        writeAll(bytes);
        return;
    }
    // Each byte is handed over when its last bit would have left the line.
    const auto byteTime = std::chrono::nanoseconds(std::chrono::nanoseconds(1s).count() *
                                                   kBitsPerByte / m_options.baudRate);
    // A reply starts no earlier than the simulated end of the previous one, so back-to-back sends
    // keep the pace of one stream.
    const auto start = std::max(Clock::now(), m_lineFreeAt);
    std::size_t sent = 0;
    while (sent < bytes.size() && !stop) {
        // The bytes whose time has come: 2.5 byte times after start, 2 bytes are due.
        const auto due = std::min<std::size_t>(
            bytes.size(), static_cast<std::size_t>((Clock::now() - start) / byteTime));
        if (due > sent) {
            writeAll(bytes.subspan(sent, due - sent));
            sent = due;
            continue;
        }
        // Sleeps until up to kPacingChunk more bytes are due, so the line gets small bursts
        // instead of one write per byte.
        std::this_thread::sleep_until(start +
                                      byteTime * std::min(bytes.size(), sent + kPacingChunk));
    }
    // Recorded as the full length even when stop cut the reply short.
    m_lineFreeAt = start + byteTime * bytes.size();
}

bool SimulatedReceiver::drawFault(double rate) {
    const unsigned limit = m_options.faults.limit;
    // A rate of 0 draws nothing, so it leaves the random sequence unchanged; a nonzero limit caps
    // the faults of all kinds together.
    if (rate <= 0 || (limit != 0 && m_faultsInjected >= limit)) {
        return false;
    }
    if (std::uniform_real_distribution<double>(0.0, 1.0)(m_random) >= rate) {
        return false;
    }
    ++m_faultsInjected;
    return true;
}

std::vector<std::uint8_t> SimulatedReceiver::faulted(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    out.reserve(data.size());
    // Each byte first draws for a drop, and only a kept byte draws for a flip; XOR with a value
    // from 1 to 255 always changes the byte.
    for (std::uint8_t byte : data) {
        if (drawFault(m_options.faults.dropRate)) {
            continue;
        }
        if (drawFault(m_options.faults.flipRate)) {
            byte ^= static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, 255)(m_random));
        }
        out.push_back(byte);
    }
    return out;
}

void SimulatedReceiver::sendWithChecksum(std::span<const std::uint8_t> data,
                                         const std::atomic<bool>& stop) {
    std::vector<std::uint8_t> whole(data.begin(), data.end());
    const auto sum = checksumBytes(data);
    whole.insert(whole.end(), sum.begin(), sum.end());
    // Faults come after the checksum is computed, so a dropped or flipped byte shows as a short
    // reply or a checksum mismatch.
    send(faulted(whole), stop);
}

void SimulatedReceiver::setFaults(const FaultOptions& faults) {
    std::lock_guard lock(m_faultsMutex);
    // Only staged here; handleFrame() takes it over at the start of the next frame, so a reply
    // already running keeps its old settings.
    m_newFaults = faults;
}

void SimulatedReceiver::replaceParameters(const ParameterRecord& record) {
    std::lock_guard lock(m_faultsMutex);
    m_newParameters = record;
}

void SimulatedReceiver::serve(const std::atomic<bool>& stop) {
    if (m_loader) {
        serveLoader(stop);
    } else {
        serveLink(stop);
    }
}

void SimulatedReceiver::serveLoader(const std::atomic<bool>& stop) {
    SimulatedLoader& loader = *m_loader;
    auto nextAnnouncement = Clock::now();
    auto lastByte = Clock::now();
    unsigned announcements = 0;
    while (!stop) {
        // Announcements go out only outside a session, and at most once per interval.
        if (!loader.inSession() && Clock::now() >= nextAnnouncement) {
            send(loader.announcement(), stop);
            log(fmt::format("announcement {}", ++announcements));
            nextAnnouncement = Clock::now() + kAnnouncementInterval;
        }
        const auto byte = receive(kLoaderPoll, stop);
        if (!byte) {
            // A session with no byte for over kLoaderIdle is ended as if the receiver were
            // switched off, which also drops a half-received command.
            if (loader.inSession() && Clock::now() - lastByte > kLoaderIdle) {
                loader.end();
                log("idle: switched off");
            }
            continue;
        }
        lastByte = Clock::now();
        // Compared after receive() so the attention byte that opens a session gets logged.
        const bool wasInSession = loader.inSession();
        send(loader.receive(*byte), stop);
        if (!wasInSession && loader.inSession()) {
            log("attention");
        }
        if (loader.takeQuit()) {
            log("quit");
            try {
                loader.saveFlash();
            } catch (const std::exception& error) {
                log(error.what());
            }
            // After a quit the next announcement waits a full interval instead of coming at once.
            nextAnnouncement = Clock::now() + kAnnouncementInterval;
        }
    }
}

void SimulatedReceiver::serveLink(const std::atomic<bool>& stop) {
    while (!stop) {
        const auto start = receive(kIdleWait, stop);
        if (start != link::kFrameStart) {
            continue;  // idle, or a stray byte between frames
        }
        // Further start bytes (the utility's rejection of an echo) still open the frame.
        auto letter = receive(kByteTimeout, stop);
        while (letter == link::kFrameStart) {
            letter = receive(kByteTimeout, stop);
        }
        const auto low = receive(kByteTimeout, stop);
        const auto high = receive(kByteTimeout, stop);
        // A frame cut short by a timeout is dropped without any reply; the argument arrives
        // little-endian, low byte first.
        if (letter && low && high) {
            handleFrame(*letter, static_cast<std::uint16_t>(*low | *high << 8), stop);
        }
    }
}

void SimulatedReceiver::handleFrame(std::uint8_t letter, std::uint16_t argument,
                                    const std::atomic<bool>& stop) {
    // Staged settings are applied between frames. New faults reseed the generator and reset the
    // fault, status and record-write counters, so a scenario replays the same way each time it is
    // set.
    if (std::lock_guard lock(m_faultsMutex); m_newFaults || m_newParameters) {
        if (m_newFaults) {
            m_options.faults = *std::exchange(m_newFaults, std::nullopt);
            m_random.seed(m_options.faults.seed);
            m_faultsInjected = 0;
            m_statusRequests = 0;
            m_recordWrites = 0;
        }
        if (m_newParameters) {
            m_parameters = *std::exchange(m_newParameters, std::nullopt);
        }
    }
    const std::string frame = describeFrame(letter, argument);
    const FaultOptions& faults = m_options.faults;
    // A silenced frame gets no echo at all, so the utility waits until its own timeout.
    if (drawFault(faults.silenceRate)) {
        log(frame + " ignored");
        return;
    }
    if (drawFault(faults.delayRate)) {
        std::this_thread::sleep_for(faults.delay);
    }
    std::array<std::uint8_t, link::kEchoSize> echo{letter, static_cast<std::uint8_t>(argument),
                                                   static_cast<std::uint8_t>(argument >> 8)};
    const bool wrongEcho = drawFault(faults.wrongEchoRate);
    if (wrongEcho) {
        // Flipping the low bit of the argument's low byte gives the utility an echo that differs
        // from its frame.
        echo[1] ^= 0x01;
    }
    send(echo, stop);

    const auto acknowledgement = receive(kByteTimeout, stop);
    if (acknowledgement != link::kAcknowledge) {
        if (acknowledgement == link::kFrameStart) {
            // A start byte here means the utility rejected the echo and is starting again, so it
            // is kept for serveLink() to open the next frame.
            m_pushedBack = acknowledgement;
        }
        log(frame + (wrongEcho ? " wrong echo," : "") + " not acknowledged");
        return;
    }
    log(frame);
    // A selection holds for exactly the next acknowledged frame: it is cleared whatever that frame
    // is, and only a Read with argument 0 then returns the parameter record.
    const bool recordSelected = std::exchange(m_recordSelected, false);
    const auto command = static_cast<Command>(letter);
    if (command == Command::Read && argument == 0 && recordSelected) {
        sendWithChecksum(m_parameters, stop);
        return;
    }
    answer(command, argument, stop);
}

void SimulatedReceiver::answer(Command command, std::uint16_t argument,
                               const std::atomic<bool>& stop) {
    switch (command) {
        case Command::Open:
        case Command::End:
            return;
        case Command::Status: {
            // The first notReadyReplies status requests since the last fault change get a single
            // not-ready byte instead of the status reply.
            if (++m_statusRequests <= m_options.faults.notReadyReplies) {
                send(std::array{kNotReady}, stop);
                return;
            }
            std::array<std::uint8_t, link::kStatusReplySize> reply{};
            reply[0] = link::kStatusReady;
            reply[link::kStatusVersion] = m_options.firmwareVersion;
            le::putU16(reply, link::kStatusMemorySize, m_options.memorySize);
            send(faulted(reply), stop);
            return;
        }
        case Command::SelectRecord:
            m_recordSelected = true;
            return;
        case Command::Read: {
            std::vector<std::uint8_t> served = block(argument);
            if (argument == m_options.faults.wrongOwnerBlock) {
                // Flipping the owner byte's low bit makes the block look as if another file number
                // owned it.
                served[link::kBlockOwner] ^= 1;
            }
            sendWithChecksum(served, stop);
            return;
        }
        case Command::PrepareWrite:
            // PrepareWrite is answered with two zero bytes.
            send(std::array<std::uint8_t, 2>{}, stop);
            return;
        case Command::WriteRecord:
            receiveRecord(stop);
            return;
        case Command::Commit:
            // A Commit with no record received since the last one does nothing; otherwise the
            // pending record becomes current and is saved.
            if (m_pendingRecord) {
                m_parameters = *std::exchange(m_pendingRecord, std::nullopt);
                saveParameters();
            }
            return;
        case Command::AllocationTable: {
            std::vector<std::uint8_t> table;
            // One owner byte per block, from the first storage block up to the end of the memory,
            // in block order.
            for (std::uint32_t b = link::kFirstStorageBlock; b < m_options.memorySize; ++b) {
                table.push_back(m_memory[b * link::kBlockSize + link::kBlockOwner]);
            }
            sendWithChecksum(table, stop);
            return;
        }
        case Command::Erase: {
            if (m_options.faults.silentErase) {
                return;
            }
            // Blocks below kFirstStorageBlock are kept; the min guards a memory smaller than that.
            const std::size_t storageStart =
                std::min(m_memory.size(), std::size_t{link::kFirstStorageBlock} * link::kBlockSize);
            std::fill(m_memory.begin() + static_cast<std::ptrdiff_t>(storageStart), m_memory.end(),
                      link::kFreeBlock);
            m_nextFreeBlock = link::kFirstStorageBlock;
            m_nextFileNumber = 0;
            // Sends one two-byte little-endian reply per erased block number, stopping early if
            // stop is set.
            for (std::uint32_t b = link::kFirstStorageBlock; b < m_options.memorySize && !stop;
                 ++b) {
                std::array<std::uint8_t, link::kEraseReplySize> reply{};
                le::putU16(reply, 0, static_cast<std::uint16_t>(b));
                send(reply, stop);
            }
            return;
        }
    }
    // The cast accepts any letter, so one without a case gets no reply and is only logged.
    log(fmt::format("unknown command {}",
                    describeFrame(static_cast<std::uint8_t>(command), argument)));
}

void SimulatedReceiver::receiveRecord(const std::atomic<bool>& stop) {
    ParameterRecord record{};
    for (std::size_t i = 0; i < record.size(); ++i) {
        const auto byte = receive(kByteTimeout, stop);
        if (!byte) {
            log(fmt::format("record cut short after {} bytes", i));
            return;
        }
        // A flip fault changes the low bit of a byte as it comes in, so the checksum below is
        // computed over the changed record and differs from the utility's.
        record[i] =
            drawFault(m_options.faults.flipRate) ? static_cast<std::uint8_t>(*byte ^ 0x01) : *byte;
    }
    auto checksum = checksumBytes(record);
    // The first wrongRecordChecksums writes get a checksum with one bit flipped, even with no flip
    // fault.
    if (++m_recordWrites <= m_options.faults.wrongRecordChecksums) {
        checksum[0] ^= 0x01;
    }
    send(faulted(checksum), stop);
    // The record is kept even if its checksum was wrong; only Commit makes it current.
    m_pendingRecord = record;
}

void SimulatedReceiver::saveParameters() {
    if (m_options.parameterFile.empty()) {
        return;
    }
    // Written aside and renamed, so an interrupted save keeps the previous record.
    auto temporary = m_options.parameterFile;
    temporary += ".tmp";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(m_parameters.data()),
              static_cast<std::streamsize>(m_parameters.size()));
    out.close();
    std::error_code error;
    if (out) {
        std::filesystem::rename(temporary, m_options.parameterFile, error);
    }
    // A failed save is logged, not thrown, so the serving loop goes on.
    if (!out || error) {
        log("cannot save the parameter record to " + m_options.parameterFile.string());
    }
}

}  // namespace zev::sim
