// Measurement model of one satellite at one epoch and the raw fields that block 23 carries.
// No troposphere and no ionosphere: code and carrier see the same geometric delay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/synth/geometry.h"
#include "sim/synth/orbit.h"

namespace zev::sim {

struct SatelliteSignal {
    double range = 0;        // geometric range, transmit to receive [m]
    double transitTime = 0;  // [s]
    Vec3 position;           // satellite at transmit time, in the ECEF frame of receive time
    double clock = 0;        // satellite clock offset as an L1 user applies it (incl. TGD) [s]
    double pseudorange = 0;  // without noise [m]
};

// Range and noise-free pseudorange of satellite `index` of `constellation`, from its true orbit
// and clock, for a receiver at `receiver` (ECEF) receiving at true GPS time `time` [s since the
// constellation's start week began], with receiver clock bias `receiverClock` [s]. The light time
// is iterated and the satellite position turned by the Earth's rotation during the transit.
SatelliteSignal observeSatellite(const Constellation& constellation, std::size_t index, double time,
                                 const Vec3& receiver, double receiverClock);

// Code phase field: the fraction of a second of the transmit time by the satellite clock,
// t - P/c, in 1/2048 C/A chip. `receiveTime` is the receiver's time tag [s].
std::uint32_t codePhaseField(double receiveTime, double pseudorange);

// Carrier field: whole cycles modulo 2^20 in bits 12..31, the fraction in 1/1024 cycle in
// bits 2..11.
std::uint32_t carrierField(double cycles);

}  // namespace zev::sim
