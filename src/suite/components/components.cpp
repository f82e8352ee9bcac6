/*
 * Converts between the suite's fixed-size little-endian records and their in-memory values: the
 * week and time-of-week pair, the 177-byte ephemeris record, and the 120-unit UTF-16 texts of the
 * processing info. The ephemeris layout is driven by one table of member pointers that encode and
 * decode both walk, so the two agree on order. Static asserts tie that table's length to the
 * record size.
 */
#include "suite/components/components.h"

#include <algorithm>

namespace zev::suite {
namespace {

// The ephemeris record: PRN, full week of toe, the whole-number parameters, then the real ones
// in RINEX order.
namespace eph {
// Byte offsets; the widths account for the gaps, e.g. the u16 week at 1 ends where the URA index
// starts at 3, and the u16 IODE at 7 ends where the reals start at 9.
constexpr std::size_t kPrn = 0;         // u8
constexpr std::size_t kWeek = 1;        // u16
constexpr std::size_t kUraIndex = 3;    // u8
constexpr std::size_t kHealth = 4;      // u8
constexpr std::size_t kIodc = 5;        // u16
constexpr std::size_t kIode = 7;        // u16
constexpr std::size_t kParameters = 9;  // f64 each, kRealParameters order
}  // namespace eph

// 21 entries of 8 bytes each, starting at offset 9, end at 9 + 168 = 177, which the first
// static_assert checks against kSize.
constexpr double nav::Ephemeris::*kRealParameters[] = {
    &nav::Ephemeris::tgd,  &nav::Ephemeris::toc, &nav::Ephemeris::af0,    &nav::Ephemeris::af1,
    &nav::Ephemeris::af2,  &nav::Ephemeris::crs, &nav::Ephemeris::deltaN, &nav::Ephemeris::m0,
    &nav::Ephemeris::cuc,  &nav::Ephemeris::e,   &nav::Ephemeris::cus,    &nav::Ephemeris::sqrtA,
    &nav::Ephemeris::toe,  &nav::Ephemeris::cic, &nav::Ephemeris::omega0, &nav::Ephemeris::cis,
    &nav::Ephemeris::i0,   &nav::Ephemeris::crc, &nav::Ephemeris::omega,  &nav::Ephemeris::omegaDot,
    &nav::Ephemeris::idot,
};
static_assert(eph::kParameters + 8 * std::size(kRealParameters) == EphemerisRecord::kSize);
static_assert(EphemerisRecord::kSize <= EphemerisRecord::kMaxSize);

// decode derives the 10-bit week as the full week modulo this; week 2300 gives 2300 % 1024 = 252.
constexpr std::uint16_t kWeekRollover = 1024;

}  // namespace

// A u16 week, then the f64 time of week two bytes later, kEpochTimeSize bytes in all.
void writeEpochTime(le::MutableBytes out, std::size_t offset, const EpochTime& time) {
    le::putU16(out, offset, time.week);
    le::putF64(out, offset + 2, time.timeOfWeek);
}

EpochTime readEpochTime(le::Bytes in, std::size_t offset) {
    return {le::u16(in, offset), le::f64(in, offset + 2)};
}

// The casts narrow without checks: PRN, URA index and health go into one byte each, week and
// issues of data into two.
EphemerisRecord EphemerisRecord::encode(const BroadcastEphemeris& broadcast) {
    const nav::Ephemeris& e = broadcast.ephemeris;
    EphemerisRecord record;
    le::MutableBytes out(record.m_bytes);
    le::putU8(out, eph::kPrn, static_cast<std::uint8_t>(broadcast.prn));
    le::putU16(out, eph::kWeek, static_cast<std::uint16_t>(broadcast.week));
    le::putU8(out, eph::kUraIndex, static_cast<std::uint8_t>(e.uraIndex));
    le::putU8(out, eph::kHealth, static_cast<std::uint8_t>(e.health));
    le::putU16(out, eph::kIodc, static_cast<std::uint16_t>(e.iodc));
    le::putU16(out, eph::kIode, static_cast<std::uint16_t>(e.iode));
    std::size_t at = eph::kParameters;
    for (const auto parameter : kRealParameters) {
        le::putF64(out, at, e.*parameter);
        at += 8;
    }
    return record;
}

// week10 is not in the record; it is rebuilt from the full week instead of being read.
BroadcastEphemeris EphemerisRecord::decode() const {
    BroadcastEphemeris broadcast;
    broadcast.prn = le::u8(m_bytes, eph::kPrn);
    broadcast.week = le::u16(m_bytes, eph::kWeek);
    nav::Ephemeris& e = broadcast.ephemeris;
    e.week10 = broadcast.week % kWeekRollover;
    e.uraIndex = le::u8(m_bytes, eph::kUraIndex);
    e.health = le::u8(m_bytes, eph::kHealth);
    e.iodc = le::u16(m_bytes, eph::kIodc);
    e.iode = le::u16(m_bytes, eph::kIode);
    std::size_t at = eph::kParameters;
    for (const auto parameter : kRealParameters) {
        e.*parameter = le::f64(m_bytes, at);
        at += 8;
    }
    return broadcast;
}

// Copies exactly the first kSize bytes; any bytes beyond them are ignored.
EphemerisRecord EphemerisRecord::fromBytes(le::Bytes bytes) {
    le::require(bytes.size(), 0, kSize);
    EphemerisRecord record;
    std::copy_n(bytes.begin(), kSize, record.m_bytes.begin());
    return record;
}

// Keeps at most 119 characters and writes all 120 units, zero-padded, so the last unit is always a
// terminator. Each byte becomes one unit, mapping Latin-1 onto the first 256 code points.
void ProcessingInfo::setText(std::size_t offset, std::string_view latin1) {
    const std::size_t units = std::min(latin1.size(), kTextUnits - 1);
    for (std::size_t i = 0; i < kTextUnits; ++i) {
        const auto unit = i < units ? static_cast<std::uint8_t>(latin1[i]) : std::uint16_t{0};
        le::putU16(m_bytes, offset + 2 * i, unit);
    }
}

// Stops at the first zero unit or after 120 units; a unit above 255 has no Latin-1 form and
// becomes '?'.
std::string ProcessingInfo::text(std::size_t offset) const {
    std::string out;
    for (std::size_t i = 0; i < kTextUnits; ++i) {
        const std::uint16_t unit = le::u16(m_bytes, offset + 2 * i);
        if (unit == 0) {
            break;
        }
        out.push_back(unit < 256 ? static_cast<char>(unit) : '?');
    }
    return out;
}

}  // namespace zev::suite
