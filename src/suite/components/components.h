// The interfaces through which the converter drives the post-processing suite's raw log reader
// and project writer, and the records exchanged with them. Every operation returns a result
// code in the COM layout (negative for failure, 1 at the end of a sequence); objects are handed
// back owned, so they are released on every path whatever the outcome.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "format/le.h"
#include "format/nav_words.h"
#include "gnss/epoch_time.h"
#include "suite/results/results.h"

namespace zev::suite {

using gnss::EpochTime;

// An epoch on disk: week (u16) and time of week [s] (f64).
inline constexpr std::size_t kEpochTimeSize = 10;
void writeEpochTime(le::MutableBytes out, std::size_t offset, const EpochTime& time);
EpochTime readEpochTime(le::Bytes in, std::size_t offset);

// One satellite's L1 measurements of an epoch.
struct SatelliteObservation {
    int prn = 0;              // 1..32
    double pseudorange = 0;   // C/A code [m]
    double carrierPhase = 0;  // [cycles], continuous across the counter's wraps
};

struct ObservationEpoch {
    EpochTime time;
    std::vector<SatelliteObservation> satellites;
};

// Filled by the reader with the first and last epoch; 2048 bytes.
class ObservationFileInfo {
  public:
    static constexpr std::size_t kSize = 2048;
    static constexpr std::size_t kAntennaHeight = 69;  // f32 [m]
    static constexpr std::size_t kFirstEpoch = 73;     // EpochTime
    static constexpr std::size_t kLastEpoch = 83;      // EpochTime

    float antennaHeight() const { return le::f32(m_bytes, kAntennaHeight); }
    void setAntennaHeight(float metres) { le::putF32(m_bytes, kAntennaHeight, metres); }
    EpochTime firstEpoch() const { return readEpochTime(m_bytes, kFirstEpoch); }
    void setFirstEpoch(const EpochTime& t) { writeEpochTime(m_bytes, kFirstEpoch, t); }
    EpochTime lastEpoch() const { return readEpochTime(m_bytes, kLastEpoch); }
    void setLastEpoch(const EpochTime& t) { writeEpochTime(m_bytes, kLastEpoch, t); }

  private:
    std::array<std::uint8_t, kSize> m_bytes{};
};

// Filled by the reader; 24 bytes.
class LogStatistics {
  public:
    static constexpr std::size_t kSize = 24;
    static constexpr std::size_t kEphemerisCount = 20;  // u32

    std::uint32_t ephemerisCount() const { return le::u32(m_bytes, kEphemerisCount); }
    void setEphemerisCount(std::uint32_t count) { le::putU32(m_bytes, kEphemerisCount, count); }

  private:
    std::array<std::uint8_t, kSize> m_bytes{};
};

// A decoded broadcast ephemeris with the full week of its toe.
struct BroadcastEphemeris {
    int prn = 0;
    int week = 0;  // full GPS week of toe
    nav::Ephemeris ephemeris;
};

// The record that passes from the reader's enumeration to the orbit sink unchanged: at most 192
// bytes; docs/formats.md gives its layout (the ".ORB" record).
class EphemerisRecord {
  public:
    static constexpr std::size_t kMaxSize = 192;
    static constexpr std::size_t kSize = 177;
    using Bytes = std::array<std::uint8_t, kSize>;

    static EphemerisRecord encode(const BroadcastEphemeris& ephemeris);
    BroadcastEphemeris decode() const;

    const Bytes& bytes() const { return m_bytes; }
    static EphemerisRecord fromBytes(le::Bytes bytes);

  private:
    Bytes m_bytes{};
};

// What the project records of a conversion; 1216 bytes, zero but for the fields below. Texts are
// UTF-16 within 120 code units, NUL-terminated; the 8-bit texts given are taken as Latin-1.
class ProcessingInfo {
  public:
    static constexpr std::size_t kSize = 1216;
    static constexpr std::size_t kTextUnits = 120;
    static constexpr std::size_t kSoftware = 0;
    static constexpr std::size_t kReceiver = 480;
    static constexpr std::size_t kConversionDate = 960;
    static constexpr std::size_t kRecordingMode = 1200;  // u32: 2 continuous, 1 otherwise
    static constexpr std::size_t kInterval = 1208;       // f32 [s]
    static constexpr std::size_t kAntennaHeight = 1212;  // f32 [m]

    void setText(std::size_t offset, std::string_view latin1);
    std::string text(std::size_t offset) const;  // back to Latin-1; other units become '?'

    std::uint32_t recordingMode() const { return le::u32(m_bytes, kRecordingMode); }
    void setRecordingMode(std::uint32_t mode) { le::putU32(m_bytes, kRecordingMode, mode); }
    float interval() const { return le::f32(m_bytes, kInterval); }
    void setInterval(float seconds) { le::putF32(m_bytes, kInterval, seconds); }
    float antennaHeight() const { return le::f32(m_bytes, kAntennaHeight); }
    void setAntennaHeight(float metres) { le::putF32(m_bytes, kAntennaHeight, metres); }

  private:
    std::array<std::uint8_t, kSize> m_bytes{};
};

class ObservationReader {
  public:
    virtual ~ObservationReader() = default;
    virtual Result GetFileInfo(ObservationFileInfo& info) = 0;
    // kOk and the next epoch in time order while epochs remain, kEndOfSequence after the last.
    virtual Result NextEpoch(std::unique_ptr<ObservationEpoch>& epoch) = 0;
};

class EphemerisEnumerator {
  public:
    virtual ~EphemerisEnumerator() = default;
    // kOk and the next record while records remain, kEndOfSequence after the last.
    virtual Result Next(EphemerisRecord& record) = 0;
};

class LogFile {
  public:
    virtual ~LogFile() = default;
    virtual Result GetStatistics(LogStatistics& statistics) = 0;
    virtual Result EnumerateEphemerides(std::unique_ptr<EphemerisEnumerator>& enumerator) = 0;
};

class RawLogReader {
  public:
    virtual ~RawLogReader() = default;
    virtual Result OpenLog(const std::filesystem::path& log, std::unique_ptr<LogFile>& file) = 0;
    // Epochs from `start` on (all of them from time zero).
    virtual Result OpenObservations(const std::filesystem::path& log, EpochTime start,
                                    std::unique_ptr<ObservationReader>& reader) = 0;
};

class ObservationSink {
  public:
    virtual ~ObservationSink() = default;
    virtual Result SetStartTime(EpochTime start) = 0;
    // Refuses an epoch that does not move time forward (kTimeNotForward) and one whose time or
    // measurements are unusable (kInvalidData).
    virtual Result AddEpoch(const ObservationEpoch& epoch) = 0;
    virtual Result SetFileInfo(const ObservationFileInfo& info) = 0;
};

class OrbitSink {
  public:
    virtual ~OrbitSink() = default;
    virtual Result AddEphemeris(const EphemerisRecord& record) = 0;
};

class ProjectWriter {
  public:
    virtual ~ProjectWriter() = default;
    // Creates the project file (output stem + ".GPS") with its ".OBS" and ".ORB" files.
    virtual Result Open(const std::filesystem::path& output) = 0;
    // The writer's one setting; 0 is the only value it knows.
    virtual Result SetOption(std::uint32_t option) = 0;
    // The writer's sinks, asked for by their type; they stay the writer's.
    virtual Result QuerySink(ObservationSink*& sink) = 0;
    virtual Result QuerySink(OrbitSink*& sink) = 0;
    virtual Result SetProcessingInfo(const ProcessingInfo& info) = 0;
    // Completes and closes every file; flags must be 0.
    virtual Result Commit(std::uint32_t flags) = 0;
};

}  // namespace zev::suite
