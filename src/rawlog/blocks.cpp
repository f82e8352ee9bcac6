#include "rawlog/blocks.h"

#include <algorithm>
#include <cmath>

#include "format/gps.h"
#include "format/le.h"
#include "format/log_format.h"

namespace zev::rawlog {

namespace {

namespace meas = log::measurements;

constexpr double kCarrierJump = 500000.0;  // [cycles]; a larger step is a counter wrap

std::size_t payloadSize(Bytes block) {
    return block.size() - log::kFrameOverhead;
}

}  // namespace

bool plausibleTimeOfWeek(double timeOfWeek) {
    return std::isfinite(timeOfWeek) && timeOfWeek > -gps::kSecondsPerWeek &&
           timeOfWeek < 2.0 * gps::kSecondsPerWeek;
}

std::optional<WeekTime> positionTime(Bytes block) {
    constexpr std::size_t kCoordinatesEnd = log::position::kZ + 8;
    if (block.size() < kCoordinatesEnd) {
        return std::nullopt;
    }
    const WeekTime time{le::u16(block, log::position::kWeek),
                        le::f64(block, log::position::kTimeOfWeek)};
    if (!plausibleTimeOfWeek(time.timeOfWeek)) {
        return std::nullopt;
    }
    return time;
}

std::optional<Measurements> decodeMeasurements(Bytes block) {
    if (payloadSize(block) < meas::kFixedPayloadSize) {
        return std::nullopt;
    }
    Measurements epoch;
    epoch.receiveTime = le::f64(block, meas::kReceiveTime);
    if (!plausibleTimeOfWeek(epoch.receiveTime)) {
        return std::nullopt;
    }
    const std::size_t recordsInBlock =
        (payloadSize(block) - meas::kFixedPayloadSize) / meas::kRecordSize;
    const std::size_t count = std::min<std::size_t>(le::u8(block, meas::kCount), recordsInBlock);
    const double fractionOfSecond = epoch.receiveTime - std::floor(epoch.receiveTime);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t record = meas::kRecords + meas::kRecordSize * i;
        const std::uint32_t code = le::u32(block, record + meas::kRecordCodePhase);
        double transit = fractionOfSecond - code / meas::kCodePhaseUnitsPerSecond;
        if (transit < 0) {
            transit += 1.0;
        }
        const std::uint32_t carrier = le::u32(block, record + meas::kRecordCarrier);
        epoch.satellites.push_back(
            {log::prnFromField(le::u8(block, record + meas::kRecordPrn)),
             transit * gps::kSpeedOfLight,
             static_cast<double>(carrier >> meas::kCarrierCycleShift) +
                 ((carrier & meas::kCarrierFractionMask) >> meas::kCarrierFractionShift) /
                     meas::kCarrierFractionUnits});
    }
    return epoch;
}

double CarrierTracker::phase(int prn, double rawCarrier) {
    State& state = m_states.at(static_cast<std::size_t>(prn));
    if (state.previousRaw != 0.0) {
        if (rawCarrier > state.previousRaw + kCarrierJump) {
            state.offset -= meas::kCarrierCounterModulus;
        } else if (rawCarrier < state.previousRaw - kCarrierJump) {
            state.offset += meas::kCarrierCounterModulus;
        }
    }
    state.previousRaw = rawCarrier;
    return rawCarrier + state.offset;
}

std::optional<EphemerisBlock> decodeEphemeris(Bytes block) {
    namespace eph = log::ephemeris;
    if (block.size() < eph::kMinPayloadSize + log::kFrameOverhead) {
        return std::nullopt;
    }
    return EphemerisBlock{log::prnFromField(le::u8(block, eph::kPrn)),
                          nav::decode(nav::wordsFromGroups(
                              block.subspan(eph::kWords, eph::kWordCount * eph::kWordBytes)))};
}

}  // namespace zev::rawlog
