/*
 * Encodes and decodes the observation file's extra data-header fields and its variable-length
 * epoch records. epochRecord and readEpochRecord are inverses, and the reader walks a byte run
 * record by record through its in-out offset.
 */
#include "suite/project/data_records.h"

namespace zev::suite {

void ObservationHeader::write(le::MutableBytes dataHeader) const {
    writeEpochTime(dataHeader, obs::kStartTime, start);
    writeEpochTime(dataHeader, obs::kFirstEpoch, firstEpoch);
    writeEpochTime(dataHeader, obs::kLastEpoch, lastEpoch);
    le::putF32(dataHeader, obs::kAntennaHeight, antennaHeight);
}

ObservationHeader ObservationHeader::read(le::Bytes dataHeader) {
    return {readEpochTime(dataHeader, obs::kStartTime), readEpochTime(dataHeader, obs::kFirstEpoch),
            readEpochTime(dataHeader, obs::kLastEpoch), le::f32(dataHeader, obs::kAntennaHeight)};
}

std::vector<std::uint8_t> epochRecord(const ObservationEpoch& epoch) {
    // Sized once: a record is made for every epoch of a log.
    std::vector<std::uint8_t> record(obs::kSatellites +
                                     epoch.satellites.size() * obs::kSatelliteSize);
    writeEpochTime(record, 0, epoch.time);
    le::putU8(record, obs::kSatelliteCount, static_cast<std::uint8_t>(epoch.satellites.size()));
    // Satellites follow the count byte at 17 bytes each: PRN at +0, C1 at +1, L1 at +9. Three
    // satellites make kSatellites + 51 bytes.
    std::size_t at = obs::kSatellites;
    for (const SatelliteObservation& s : epoch.satellites) {
        le::putU8(record, at, static_cast<std::uint8_t>(s.prn));
        le::putF64(record, at + 1, s.pseudorange);
        le::putF64(record, at + 9, s.carrierPhase);
        at += obs::kSatelliteSize;
    }
    return record;
}

std::optional<ObservationEpoch> readEpochRecord(le::Bytes bytes, std::size_t& offset) {
    // Two checks run in turn: first that the fixed part up to the count byte is present, then,
    // once the count is known, that the whole record is. On either failure offset stays unchanged,
    // so nothing is consumed.
    if (bytes.size() < offset + obs::kSatellites) {
        return std::nullopt;
    }
    const std::size_t count = le::u8(bytes, offset + obs::kSatelliteCount);
    const std::size_t size = obs::kSatellites + count * obs::kSatelliteSize;
    // The check above already ensures bytes.size() > offset, so this difference cannot wrap below
    // zero.
    if (bytes.size() - offset < size) {
        return std::nullopt;
    }
    ObservationEpoch epoch;
    epoch.time = readEpochTime(bytes, offset);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = offset + obs::kSatellites + i * obs::kSatelliteSize;
        epoch.satellites.push_back(
            {le::u8(bytes, at), le::f64(bytes, at + 1), le::f64(bytes, at + 9)});
    }
    offset += size;
    return epoch;
}

}  // namespace zev::suite
