/*
 * Converts a GpsPoint to and from its fixed 81-byte little-endian record, and keeps the running
 * field-by-field extent of points. write zeroes the whole record first and stores the time as
 * storedTime rounds it, so read always gives a millisecond digit of 0. GpsExtent::include copies
 * the first point into both bounds, then widens them through combine. combine compares the time
 * together with its digit, the three coordinates and the six precision values, and leaves every
 * other field as the first point set it.
 */
#include "suite/files/gps_point.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace zev::suite {
namespace {

// Offsets inside one record. Bytes 58 to 73 are never written, so they stay 0 from the fill in
// write.
constexpr std::size_t kWeekAt = 0;
constexpr std::size_t kCentisecondsAt = 2;
constexpr std::size_t kLatitudeAt = 6;
constexpr std::size_t kLongitudeAt = 14;
constexpr std::size_t kHeightAt = 22;
constexpr std::size_t kPrecision1At = 30;
constexpr std::size_t kPrecision2At = 42;
constexpr std::size_t kReservedFloatAt = 54;
constexpr std::size_t kSatellites1To32At = 74;
constexpr std::size_t kSatellites33To40At = 78;
constexpr std::size_t kFlagsAt = 79;
constexpr std::uint8_t kRoundUpDigit = 5;

// Orders by week, then time of week, then millisecond digit, so two points in the same centisecond
// still compare by their digit.
auto timeKey(const GpsPoint& point) {
    return std::tuple(point.time, point.millisecondDigit);
}

template <typename Pick>
void combine(GpsPoint& extent, const GpsPoint& point, Pick pick) {
    // Time and digit move together, so a bound never mixes one point's centiseconds with another's
    // digit. Example: the minimum holds 100 cs digit 7 and the point is 100 cs digit 3; the point
    // wins and the digit becomes 3.
    if (pick(timeKey(point), timeKey(extent))) {
        extent.time = point.time;
        extent.millisecondDigit = point.millisecondDigit;
    }
    // Each coordinate is picked on its own, so a bound may take latitude from one point and height
    // from another. A NaN in the point compares false and never replaces the bound.
    for (double GpsPoint::*field : {&GpsPoint::latitude, &GpsPoint::longitude, &GpsPoint::height}) {
        extent.*field = pick(point.*field, extent.*field) ? point.*field : extent.*field;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        extent.precision1[i] = pick(point.precision1[i], extent.precision1[i])
                                   ? point.precision1[i]
                                   : extent.precision1[i];
        extent.precision2[i] = pick(point.precision2[i], extent.precision2[i])
                                   ? point.precision2[i]
                                   : extent.precision2[i];
    }
}

}  // namespace

void GpsPoint::setSatellite(int prn) {
    // The range is checked before the shift, so a bad number never shifts by a negative or
    // oversized amount. PRN 33 sets bit 32, which write stores as bit 0 of the byte at 78.
    if (prn < kFirstSatellite || prn > kLastSatellite) {
        throw std::out_of_range("satellite number outside 1 to 40");
    }
    satellites |= std::uint64_t{1} << (prn - 1);
}

GpsTime GpsPoint::storedTime() const {
    // Example: 1000 cs with digit 5 stores 1001. next() normalises, so the last centisecond of a
    // week rolls over to week + 1 at 0.
    return millisecondDigit >= kRoundUpDigit ? time.next() : time;
}

void GpsPoint::write(le::MutableBytes out, std::size_t offset) const {
    le::require(out.size(), offset, kGpsPointSize);
    const GpsTime stored = storedTime();
    const auto at = out.subspan(offset, kGpsPointSize);
    // Zeroing first makes every byte not written below come out 0, including the millisecond
    // digit.
    std::fill(at.begin(), at.end(), std::uint8_t{0});
    le::putU16(at, kWeekAt, stored.week);
    le::putU32(at, kCentisecondsAt, stored.timeOfWeek);
    le::putF64(at, kLatitudeAt, latitude);
    le::putF64(at, kLongitudeAt, longitude);
    le::putF64(at, kHeightAt, height);
    for (std::size_t i = 0; i < 3; ++i) {
        le::putF32(at, kPrecision1At + 4 * i, precision1[i]);
        le::putF32(at, kPrecision2At + 4 * i, precision2[i]);
    }
    le::putF32(at, kReservedFloatAt, reserved);
    // Bits 0 to 31 go to offset 74 and bits 32 to 39 to offset 78; any bit above 39 is dropped.
    le::putU32(at, kSatellites1To32At, static_cast<std::uint32_t>(satellites));
    le::putU8(at, kSatellites33To40At, static_cast<std::uint8_t>(satellites >> 32));
    le::putU16(at, kFlagsAt, flags);
}

std::array<std::uint8_t, kGpsPointSize> GpsPoint::bytes() const {
    std::array<std::uint8_t, kGpsPointSize> out{};
    write(out, 0);
    return out;
}

GpsPoint GpsPoint::read(le::Bytes in, std::size_t offset) {
    le::require(in.size(), offset, kGpsPointSize);
    const auto at = in.subspan(offset, kGpsPointSize);
    GpsPoint point;
    // The rounded time comes back as stored and the digit keeps its default 0. A point written at
    // 1000 cs digit 7 reads back as 1001 cs digit 0, so it is not equal to the point that was
    // written.
    point.time = {le::u16(at, kWeekAt), le::u32(at, kCentisecondsAt)};
    point.latitude = le::f64(at, kLatitudeAt);
    point.longitude = le::f64(at, kLongitudeAt);
    point.height = le::f64(at, kHeightAt);
    for (std::size_t i = 0; i < 3; ++i) {
        point.precision1[i] = le::f32(at, kPrecision1At + 4 * i);
        point.precision2[i] = le::f32(at, kPrecision2At + 4 * i);
    }
    point.reserved = le::f32(at, kReservedFloatAt);
    point.satellites =
        le::u32(at, kSatellites1To32At) | std::uint64_t{le::u8(at, kSatellites33To40At)} << 32;
    point.flags = le::u16(at, kFlagsAt);
    return point;
}

void GpsExtent::include(const GpsPoint& point) {
    // The first point seeds every field of both bounds, including the satellites, flags and
    // reserved value, which combine never changes.
    if (!started) {
        minimum = point;
        maximum = point;
        started = true;
        return;
    }
    combine(minimum, point, [](const auto& a, const auto& b) { return a < b; });
    combine(maximum, point, [](const auto& a, const auto& b) { return a > b; });
}

}  // namespace zev::suite
