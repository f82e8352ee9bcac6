#include "suite/project/data_records.h"

namespace zev::suite {

void ObservationHeader::write(le::MutableBytes dataHeader) const {
    start.write(dataHeader, obs::kStartTime);
    firstEpoch.write(dataHeader, obs::kFirstEpoch);
    lastEpoch.write(dataHeader, obs::kLastEpoch);
    le::putF32(dataHeader, obs::kAntennaHeight, antennaHeight);
}

ObservationHeader ObservationHeader::read(le::Bytes dataHeader) {
    return {EpochTime::read(dataHeader, obs::kStartTime),
            EpochTime::read(dataHeader, obs::kFirstEpoch),
            EpochTime::read(dataHeader, obs::kLastEpoch), le::f32(dataHeader, obs::kAntennaHeight)};
}

std::vector<std::uint8_t> epochRecord(const ObservationEpoch& epoch) {
    std::vector<std::uint8_t> record(obs::kSatellites);
    epoch.time.write(record, 0);
    le::putU8(record, obs::kSatelliteCount, static_cast<std::uint8_t>(epoch.satellites.size()));
    le::Writer out(record);
    for (const SatelliteObservation& s : epoch.satellites) {
        out.u8(static_cast<std::uint8_t>(s.prn)).f64(s.pseudorange).f64(s.carrierPhase);
    }
    return record;
}

std::optional<ObservationEpoch> readEpochRecord(le::Bytes bytes, std::size_t& offset) {
    if (bytes.size() < offset + obs::kSatellites) {
        return std::nullopt;
    }
    const std::size_t count = le::u8(bytes, offset + obs::kSatelliteCount);
    const std::size_t size = obs::kSatellites + count * obs::kSatelliteSize;
    if (bytes.size() - offset < size) {
        return std::nullopt;
    }
    ObservationEpoch epoch;
    epoch.time = EpochTime::read(bytes, offset);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = offset + obs::kSatellites + i * obs::kSatelliteSize;
        epoch.satellites.push_back(
            {le::u8(bytes, at), le::f64(bytes, at + 1), le::f64(bytes, at + 9)});
    }
    offset += size;
    return epoch;
}

}  // namespace zev::suite
