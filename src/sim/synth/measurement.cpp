/*
 * Derives the range and noise-free pseudorange of one satellite from its true orbit and clock, and
 * packs values into the raw code-phase and carrier fields of block 23. observeSatellite supplies a
 * pseudorange that codePhaseField can pack together with the receiver's time tag; carrierField
 * packs a cycle count into the same field layout.
 */
#include "sim/synth/measurement.h"

#include <cmath>

#include "format/gps.h"
#include "format/log_format.h"

namespace zev::sim {

namespace m = log::measurements;

SatelliteSignal observeSatellite(const Constellation& constellation, std::size_t index, double time,
                                 const Vec3& receiver, double receiverClock) {
    SatelliteSignal signal;
    // First guess of a typical GPS light time, so the first pass already samples the satellite
    // near its transmit instant.
    signal.transitTime = 0.075;
    SatelliteState state;
    // Converges to well below a micrometre in three passes; a fourth costs little.
    for (int pass = 0; pass < 4; ++pass) {
        state = constellation.trueState(index, time - signal.transitTime);
        // Turns the transmit-time position about the z axis by the Earth's rotation during
        // transit, into the ECEF frame of receive time.
        const double turn = gps::kEarthRotationRate * signal.transitTime;
        const double c = std::cos(turn), s = std::sin(turn);
        signal.position = {c * state.position[0] + s * state.position[1],
                           -s * state.position[0] + c * state.position[1], state.position[2]};
        signal.range = distance(signal.position, receiver);
        signal.transitTime = signal.range / gps::kSpeedOfLight;
    }
    signal.clock = state.clock - constellation.groupDelay(index);
    // A positive receiver bias lengthens the pseudorange; a positive satellite clock offset
    // shortens it.
    signal.pseudorange = signal.range + gps::kSpeedOfLight * (receiverClock - signal.clock);
    return signal;
}

std::uint32_t codePhaseField(double receiveTime, double pseudorange) {
    // Example: receiveTime 3600.25 s and pseudorange 2.2e7 m give 0.25 - 0.073385 = 0.176615 s; a
    // negative difference is folded into [0, 1) by the floor below.
    const double transmit =
        (receiveTime - std::floor(receiveTime)) - pseudorange / gps::kSpeedOfLight;
    const double fraction = transmit - std::floor(transmit);
    const auto units =
        static_cast<std::uint64_t>(std::llround(fraction * m::kCodePhaseUnitsPerSecond));
    // Rounding a fraction just below one second can give a full second of units; the modulo folds
    // it back to 0.
    return static_cast<std::uint32_t>(units %
                                      static_cast<std::uint64_t>(m::kCodePhaseUnitsPerSecond));
}

std::uint32_t carrierField(double cycles) {
    const auto fractionUnits = static_cast<std::int64_t>(m::kCarrierFractionUnits);
    const std::int64_t units = std::llround(cycles * m::kCarrierFractionUnits);
    // Floor division so negative phases wrap like the counter does.
    std::int64_t whole = units / fractionUnits;
    // With 1024 units per cycle, -0.25 cycle is -256 units; truncating division gives whole 0 and
    // remainder -256, so whole becomes -1 and the fraction 768.
    if (units % fractionUnits < 0) {
        --whole;
    }
    const auto fraction = static_cast<std::uint32_t>(units - whole * fractionUnits);
    // Keeps the low 20 bits, so whole -1 becomes 0xFFFFF, as the counter wraps.
    const auto counter = static_cast<std::uint32_t>(whole & 0xFFFFF);
    return counter << m::kCarrierCycleShift | fraction << m::kCarrierFractionShift;
}

}  // namespace zev::sim
