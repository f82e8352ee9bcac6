// GpsPoint: one position with its precision and satellites, the record of the position file
// (".POS") and of the extent that every data file keeps in its header. 81 bytes on disk:
//
//   offset  size  field
//    0      2     week                    u16
//    2      4     centiseconds of week    u32, rounded by the millisecond digit (below)
//    6      8     latitude                f64, radians
//   14      8     longitude               f64, radians, east positive
//   22      8     height                  f64, metres above the ellipsoid
//   30     12     precision 1a, 1b, 1c    3 x f32
//   42     12     precision 2a, 2b, 2c    3 x f32
//   54      4     reserved                f32, 0
//   58      1     reserved                0
//   59      1     millisecond digit       always 0 on disk
//   60     14     reserved                0
//   74      4     satellites 1-32         bit n-1 for PRN n
//   78      1     satellites 33-40        bit n-33 for PRN n
//   79      2     flags                   u16, kNotValidFix
//
// The millisecond digit (tenths of a centisecond) lives only in memory: a digit of 5 or more
// stores the time one centisecond later.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "format/le.h"
#include "suite/files/gps_time.h"

namespace zev::suite {

inline constexpr std::size_t kGpsPointSize = 81;
inline constexpr int kFirstSatellite = 1;
inline constexpr int kLastSatellite = 40;

struct GpsPoint {
    static constexpr std::uint16_t kNotValidFix = 2;

    GpsTime time;
    std::uint8_t millisecondDigit = 0;
    double latitude = 0;
    double longitude = 0;
    double height = 0;
    std::array<float, 3> precision1{};
    std::array<float, 3> precision2{};
    float reserved = 0;
    std::uint64_t satellites = 0;  // bit n-1 for PRN n, 40 bits
    std::uint16_t flags = 0;

    // Sets the bit of satellite `prn`; a number outside 1 to 40 raises std::out_of_range and leaves
    // the point unchanged.
    void setSatellite(int prn);
    void clearSatellites() { satellites = 0; }

    // The time written to disk: one centisecond later when the millisecond digit is 5 or more.
    GpsTime storedTime() const;

    void write(le::MutableBytes out, std::size_t offset) const;
    std::array<std::uint8_t, kGpsPointSize> bytes() const;
    // Reads a point as written (millisecond digit 0).
    static GpsPoint read(le::Bytes in, std::size_t offset);

    friend bool operator==(const GpsPoint&, const GpsPoint&) = default;
};

// The field-by-field minimum and maximum of the points of a data file: the time, latitude,
// longitude, height and the six precision values. The other fields keep the first point's.
struct GpsExtent {
    GpsPoint minimum;
    GpsPoint maximum;
    bool started = false;

    void include(const GpsPoint& point);
};

}  // namespace zev::suite
