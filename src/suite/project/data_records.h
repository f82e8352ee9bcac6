// Records of the observation (".OBS", container type 6) and orbit (".ORB", type 7) data files,
// written by the project writer and read back by `zev dump`; docs/formats.md gives the layouts.
//
//   .OBS data header: record count (epochs) at 34; start time at 206, first epoch at 216 and
//        last epoch at 226 (EpochTime each), antenna height at 236 (f32, m).
//        records: time (EpochTime), n (u8), then n x (PRN u8, C1 f64 m, L1 f64 cycles)
//   .ORB data header: record count (ephemerides) at 34. records: 177-byte ephemeris records
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "format/le.h"
#include "suite/components/components.h"

namespace zev::suite {

inline constexpr std::uint8_t kObservationsFileType = 6;
inline constexpr std::uint8_t kOrbitsFileType = 7;

namespace obs {
// In the data header.
inline constexpr std::size_t kStartTime = 206;
inline constexpr std::size_t kFirstEpoch = 216;
inline constexpr std::size_t kLastEpoch = 226;
inline constexpr std::size_t kAntennaHeight = 236;
// In an epoch record.
inline constexpr std::size_t kSatelliteCount = kEpochTimeSize;  // u8
inline constexpr std::size_t kSatellites = kSatelliteCount + 1;
inline constexpr std::size_t kSatelliteSize = 17;
inline constexpr std::size_t kMaxSatellites = 255;
}  // namespace obs

// The header fields of an observation file beyond its record count.
struct ObservationHeader {
    EpochTime start;
    EpochTime firstEpoch;
    EpochTime lastEpoch;
    float antennaHeight = 0;  // [m]

    void write(le::MutableBytes dataHeader) const;
    static ObservationHeader read(le::Bytes dataHeader);
};

// An epoch record; at most 255 satellites (the sink refuses more).
std::vector<std::uint8_t> epochRecord(const ObservationEpoch& epoch);

// The epoch record at `offset`, which moves behind it; nullopt when the bytes end inside it.
std::optional<ObservationEpoch> readEpochRecord(le::Bytes bytes, std::size_t& offset);

}  // namespace zev::suite
