// Encoders of the receiver log blocks the synthesizer writes, one function per block type.
// Each returns the whole framed block; layouts are those of format/log_format.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/log_format.h"
#include "format/nav_words.h"
#include "sim/synth/geometry.h"

namespace zev::sim {

using Block = std::vector<std::uint8_t>;

// The recording parameters that block 12 carries.
struct Identification {
    std::string serialNumber = "00012345";  // 8 characters
    std::string antennaType = "MVK-GEO1";
    int antennaHeight = 0;               // [mm]
    std::uint8_t heightMeasurement = 2;  // vertical
    std::uint8_t contentFlags =
        log::identification::kContentRaw | log::identification::kContentPositions;
    std::uint8_t recordingMode = 1;  // continuous
    std::string fileId = "ZEV-1";
    std::string project;
    std::string operatorName;
    std::uint8_t elevationCutoff = 10;  // [deg]
    std::uint8_t versionMajor = 1;
    std::uint8_t versionMinor = 40;
};

// `interval` [s] is the log's epoch interval.
Block identificationBlock(const Identification& id, int interval, log::CheckWord check);

// Event block: long form with height and name, or short form, as the code requires.
Block eventBlock(std::uint8_t code, std::uint16_t feature, std::uint16_t antennaHeight,
                 const std::string& name);

Block attributeBlock(std::uint16_t code, const std::string& name, const std::string& value);

struct PositionFix {
    double timeOfWeek = 0;
    int week = 0;
    Vec3 position;
    float horizontalPrecision = 0;  // [m]
    float verticalPrecision = 0;    // [m]
    std::uint8_t solutionMode = 7;
};

Block positionBlock(const PositionFix& fix);

Block ephemerisBlock(int prn, const nav::Words& words);

struct MeasurementRecord {
    int prn = 0;
    std::uint32_t codePhase = 0;
    std::uint32_t carrier = 0;
};

// Throws std::invalid_argument beyond the 22 records a block holds.
Block measurementBlock(double receiveTime, std::span<const MeasurementRecord> records);

struct TrackedChannel {
    int prn = 0;
    bool used = true;  // in the receiver's own solution
};

// Channel status: the first 12 satellites.
Block channelStatusBlock(std::span<const TrackedChannel> channels);

}  // namespace zev::sim
