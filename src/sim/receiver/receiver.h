// The simulated receiver: the receiver's side of the serial link on a pseudo-terminal, for
// tests, demos and users without hardware. It holds a memory of 528-byte blocks filled from
// log files, answers the utility's commands frame by frame, paces its output at the line's
// baud rate, keeps a parameter record that survives in a file, injects faults on request and
// records every frame it received.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "format/link_protocol.h"
#include "sim/receiver/loader.h"
#include "sim/receiver/pseudo_terminal.h"

namespace zev::sim {

// Faults drawn from a seeded generator, so that a failing run can be repeated.
struct FaultOptions {
    std::uint32_t seed = 1;
    double flipRate = 0;       // per data byte, either direction: one bit pattern flipped
    double dropRate = 0;       // per data byte sent: left out
    double wrongEchoRate = 0;  // per frame: the echo's argument is wrong
    double delayRate = 0;      // per frame: the answer starts after `delay`
    std::chrono::milliseconds delay{400};
    double silenceRate = 0;        // per frame: no echo and no answer
    unsigned limit = 0;            // at most this many of the faults above in all; 0 for no limit
    unsigned notReadyReplies = 0;  // the first status requests are answered "not ready"
    unsigned wrongRecordChecksums = 0;  // the first record writes get a wrong checksum back
    bool silentErase = false;           // H is acknowledged, then nothing is erased or answered
    // This block is served with another file's owner byte (its checksum matching), as a memory
    // whose allocation table and blocks disagree.
    std::optional<std::uint16_t> wrongOwnerBlock{};
};

struct ReceiverOptions {
    std::uint16_t memorySize = 4096;  // blocks of 528 bytes
    std::uint8_t firmwareVersion = 200;
    std::uint32_t baudRate = 115200;        // output paced at 10 bits a byte; 0 for no pacing
    std::filesystem::path parameterFile{};  // read when present, written when a record is committed
    std::filesystem::path logFile{};        // frames received, one a line
    FaultOptions faults{};
    // Plays the "ZEV-A" serial loader instead of the link: announces itself until the
    // utility answers, then takes the loader's commands.
    std::optional<LoaderOptions> loader{};
};

using ParameterRecord = std::array<std::uint8_t, link::kParameterRecordSize>;

// A plausible record of a receiver set up for post-processing, as delivered.
ParameterRecord plausibleParameterRecord();

class SimulatedReceiver {
  public:
    // Opens the pseudo-terminal and loads the parameter file; throws std::runtime_error (or
    // std::system_error) when either fails.
    explicit SimulatedReceiver(ReceiverOptions options);
    ~SimulatedReceiver();

    const std::string& devicePath() const { return m_terminal.devicePath(); }

    // Stores `content` as the next file (numbers from 0), in 527-byte pieces over contiguous
    // free blocks; throws std::runtime_error when the memory or the file numbers run out.
    void loadFile(std::span<const std::uint8_t> content);

    // Replaces the fault settings from the next frame on, with a fresh generator and count
    // (thread-safe: tests connect cleanly, then turn faults on).
    void setFaults(const FaultOptions& faults);

    // Replaces the parameter record from the next frame on, as if the receiver had been
    // swapped or set up by hand (thread-safe).
    void replaceParameters(const ParameterRecord& record);

    // Answers the utility (the link, or the loader in loader mode) until `stop` is set.
    void serve(const std::atomic<bool>& stop);

    // What the utility sent and what the receiver understood, for tests (thread-safe).
    std::vector<std::uint8_t> receivedBytes() const;
    std::vector<std::string> frameLog() const;
    void clearTranscript();
    // Memory and record as they stand; call while the receiver is not serving.
    std::vector<std::uint8_t> block(std::uint16_t number) const;
    const ParameterRecord& parameters() const { return m_parameters; }
    // The loader in loader mode, else nullptr; inspect while the receiver is not serving.
    const SimulatedLoader* loader() const { return m_loader ? &*m_loader : nullptr; }

  private:
    void serveLink(const std::atomic<bool>& stop);
    void serveLoader(const std::atomic<bool>& stop);
    std::optional<std::uint8_t> receive(std::chrono::milliseconds timeout,
                                        const std::atomic<bool>& stop);
    void send(std::span<const std::uint8_t> bytes, const std::atomic<bool>& stop);
    // Sends data with the drop and flip faults applied, then its checksum.
    void sendWithChecksum(std::span<const std::uint8_t> data, const std::atomic<bool>& stop);
    std::vector<std::uint8_t> faulted(std::span<const std::uint8_t> data);
    bool drawFault(double rate);
    void handleFrame(std::uint8_t letter, std::uint16_t argument, const std::atomic<bool>& stop);
    void answer(link::Command command, std::uint16_t argument, const std::atomic<bool>& stop);
    void receiveRecord(const std::atomic<bool>& stop);
    void saveParameters();
    void log(std::string line);

    ReceiverOptions m_options;
    PseudoTerminal m_terminal;
    std::mt19937 m_random;
    unsigned m_faultsInjected = 0;
    unsigned m_statusRequests = 0;
    unsigned m_recordWrites = 0;

    std::vector<std::uint8_t> m_memory;  // memorySize x 528 bytes
    std::uint16_t m_nextFreeBlock = link::kFirstStorageBlock;
    unsigned m_nextFileNumber = 0;
    ParameterRecord m_parameters;
    std::optional<ParameterRecord> m_pendingRecord;  // written by D, committed by L
    bool m_recordSelected = false;                   // M seen: C 0 reads the record

    std::optional<SimulatedLoader> m_loader;

    std::vector<std::uint8_t> m_inputBuffer;
    std::size_t m_inputPos = 0;
    std::optional<std::uint8_t> m_pushedBack;
    std::chrono::steady_clock::time_point m_lineFreeAt{};

    std::mutex m_faultsMutex;
    std::optional<FaultOptions> m_newFaults;
    std::optional<ParameterRecord> m_newParameters;

    mutable std::mutex m_transcriptMutex;
    std::vector<std::uint8_t> m_received;
    std::vector<std::string> m_frameLog;
    std::ofstream m_logFile;
};

}  // namespace zev::sim
