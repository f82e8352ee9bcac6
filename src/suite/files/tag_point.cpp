/*
 * Serializes a TagPoint to and from its fixed 114-byte little-endian layout at a given offset of a
 * byte span. write and read mirror each other field by field through the offset table below, and
 * bytes() wraps write for a standalone image.
 */
#include "suite/files/tag_point.h"

#include <algorithm>

namespace zev::suite {
namespace {

constexpr std::size_t kIdentifierAt = 0;
// Each stamp takes 6 bytes, the week u16 and then the time of week u32 at +2. The first two stamps
// sit back to back and the last two follow the reserved gap.
constexpr std::array<std::size_t, 4> kStampAt = {16, 22, 100, 106};
constexpr std::size_t kLatitudeAt = 28;
constexpr std::size_t kLongitudeAt = 36;
constexpr std::size_t kHeightAt = 44;
constexpr std::size_t kPrecision1At = 52;
constexpr std::size_t kPrecision2At = 64;
constexpr std::size_t kSatellitesAt = 80;
constexpr std::size_t kSatelliteMaskBytes = 5;
constexpr std::size_t kSolutionKindAt = 85;

}  // namespace

void TagPoint::write(le::MutableBytes out, std::size_t offset) const {
    le::require(out.size(), offset, kTagPointSize);
    const auto at = out.subspan(offset, kTagPointSize);
    // Zeroing the whole slice first is what leaves the reserved gaps (76..79, 86..99, 112..113) at
    // zero, since no field is written there.
    std::fill(at.begin(), at.end(), std::uint8_t{0});
    std::copy(identifier.begin(), identifier.end(), at.begin() + kIdentifierAt);
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        le::putU16(at, kStampAt[i], stamps[i].week);
        le::putU32(at, kStampAt[i] + 2, stamps[i].timeOfWeek);
    }
    le::putF64(at, kLatitudeAt, latitude);
    le::putF64(at, kLongitudeAt, longitude);
    le::putF64(at, kHeightAt, height);
    for (std::size_t i = 0; i < 3; ++i) {
        le::putF32(at, kPrecision1At + 4 * i, precision1[i]);
        le::putF32(at, kPrecision2At + 4 * i, precision2[i]);
    }
    for (std::size_t i = 0; i < kSatelliteMaskBytes; ++i) {
        // Only the low five bytes of satellites go out, least significant first, so bits above 39
        // are dropped and read gives them back as zero.
        le::putU8(at, kSatellitesAt + i, static_cast<std::uint8_t>(satellites >> (8 * i)));
    }
    le::putU8(at, kSolutionKindAt, solutionKind);
}

std::array<std::uint8_t, kTagPointSize> TagPoint::bytes() const {
    std::array<std::uint8_t, kTagPointSize> out{};
    write(out, 0);
    return out;
}

TagPoint TagPoint::read(le::Bytes in, std::size_t offset) {
    le::require(in.size(), offset, kTagPointSize);
    const auto at = in.subspan(offset, kTagPointSize);
    TagPoint point;
    std::copy_n(at.begin() + kIdentifierAt, point.identifier.size(), point.identifier.begin());
    for (std::size_t i = 0; i < point.stamps.size(); ++i) {
        point.stamps[i] = {le::u16(at, kStampAt[i]), le::u32(at, kStampAt[i] + 2)};
    }
    point.latitude = le::f64(at, kLatitudeAt);
    point.longitude = le::f64(at, kLongitudeAt);
    point.height = le::f64(at, kHeightAt);
    for (std::size_t i = 0; i < 3; ++i) {
        point.precision1[i] = le::f32(at, kPrecision1At + 4 * i);
        point.precision2[i] = le::f32(at, kPrecision2At + 4 * i);
    }
    for (std::size_t i = 0; i < kSatelliteMaskBytes; ++i) {
        // read starts from a default point whose satellites is 0, so OR-ing each byte in at its
        // shift rebuilds the 40-bit mask; byte 0x01 at 80 and 0x80 at 84 give bits 0 and 39.
        point.satellites |= std::uint64_t{le::u8(at, kSatellitesAt + i)} << (8 * i);
    }
    point.solutionKind = le::u8(at, kSolutionKindAt);
    return point;
}

}  // namespace zev::suite
