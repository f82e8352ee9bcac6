// What a receiver log holds, as `zev info` reports it: blocks per id, what the converter's
// parser accepts, the receiver identification, the time span and the feature events.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>

namespace zev::cli {

struct BlockCounts {
    std::uint64_t framed = 0;    // framed blocks the scanner found with this id
    std::uint64_t accepted = 0;  // that pass the converter's checks (rawlog::passesConverterChecks)
    std::uint64_t sumValid = 0;  // whose check word is the byte sum
};

struct Identification {
    std::string receiverName;
    std::string serialNumber;
    std::string fileId;
    std::string project;
    std::string operatorName;
    std::string antennaType;
    unsigned antennaHeightMm = 0;
    unsigned intervalSeconds = 0;
    unsigned contentFlags = 0;
    unsigned recordingMode = 0;
    unsigned versionMajor = 0;
    unsigned versionMinor = 0;
    bool checkWordZero =
        false;  // 0: the RINEX export leaves the block out; the byte sum: both read it
};

struct GpsInstant {
    int week = 0;
    double timeOfWeek = 0;
};

struct LogSummary {
    std::uint64_t sizeBytes = 0;
    std::map<int, BlockCounts> blocks;  // by id
    std::optional<Identification> identification;
    std::optional<GpsInstant> first;  // first and last accepted position block
    std::optional<GpsInstant> last;
    std::uint64_t measurementEpochs = 0;      // block 23 with a valid check word
    std::map<int, std::uint64_t> eventCodes;  // accepted event blocks by code

    std::uint64_t featureEvents() const;
    double durationSeconds() const;
};

// Reads a whole log stream (binary, at its start).
LogSummary summarizeLog(std::istream& log);

// A short name for a block id ("position", ...), or "unknown".
std::string blockName(int id);

}  // namespace zev::cli
