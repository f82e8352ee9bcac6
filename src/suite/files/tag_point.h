// TagPoint: a position handed to the tag collector as a feature vertex. 114 bytes:
//
//   offset  size  field
//    0     16     reserved (the tag store puts a unique identifier here), 0
//   16      6     time stamp 1: week u16, milliseconds of week u32
//   22      6     time stamp 2
//   28      8     latitude                f64, radians
//   36      8     longitude               f64, radians
//   44      8     height                  f64, metres
//   52     12     precision 1a, 1b, 1c    3 x f32 (as in GpsPoint)
//   64     12     precision 2a, 2b, 2c    3 x f32
//   76      4     reserved, 0
//   80      5     satellite mask          40 bits, bit n-1 for PRN n
//   85      1     solution kind           kSolutionFix, or kSolutionFixDifferential for
//                                         the receiver's solution modes 4, 5 and 7;
//                                         kSolutionNotYetKnown for a measurement epoch
//   86     14     reserved, 0
//  100      6     time stamp 3
//  106      6     time stamp 4
//  112      2     reserved, 0
//
// All four time stamps hold the same time (setAllStamps). A point whose first week is 0 is
// empty (no valid fix) and never a vertex.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "format/le.h"
#include "suite/files/gps_time.h"

namespace zev::suite {

inline constexpr std::size_t kTagPointSize = 114;

struct TagPoint {
    static constexpr std::uint8_t kSolutionFix = 0x81;
    static constexpr std::uint8_t kSolutionFixDifferential = 0x82;
    // A measurement epoch of a log without positions: the position is the post-processing's to
    // find, the point only says when.
    static constexpr std::uint8_t kSolutionNotYetKnown = 0;

    std::array<std::uint8_t, 16> identifier{};
    std::array<GpsTimeMs, 4> stamps{};
    double latitude = 0;
    double longitude = 0;
    double height = 0;
    std::array<float, 3> precision1{};
    std::array<float, 3> precision2{};
    std::uint64_t satellites = 0;  // 40 bits
    std::uint8_t solutionKind = 0;

    bool empty() const { return stamps[0].week == 0; }
    void setAllStamps(GpsTimeMs time) { stamps.fill(time); }

    void write(le::MutableBytes out, std::size_t offset) const;
    std::array<std::uint8_t, kTagPointSize> bytes() const;
    static TagPoint read(le::Bytes in, std::size_t offset);

    friend bool operator==(const TagPoint&, const TagPoint&) = default;
};

}  // namespace zev::suite
