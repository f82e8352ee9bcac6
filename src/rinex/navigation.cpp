/*
 * Turns ephemeris blocks into GPS navigation records: datedEphemeris decodes a block and completes
 * its week, clockEpoch turns that week and toc into a calendar epoch, and each record function
 * writes a first line with the PRN, the toc epoch and af0 to af2, then appendBroadcastOrbits adds
 * the seven orbit lines. The RINEX 2 header and record are reached through the function pointers
 * of rinex2Navigation, while navigationHeader, clockEpoch and appendBroadcastOrbits are shared
 * with the RINEX 3 layout.
 */
#include "rinex/navigation.h"

#include <array>
#include <cmath>

#include "format/gps.h"
#include "format/le.h"
#include "format/log_format.h"
#include "rawlog/blocks.h"
#include "rinex/rinex_text.h"

namespace zev::rinex {

namespace {

// User range accuracy [m] by URA index (IS-GPS-200 20.3.3.3.1.3).
constexpr std::array<double, 16> kUraMetres{1.1,    2.8,    4.0,    5.8,   8.0,   11.8,
                                            17.0,   36.0,   72.0,   144.0, 288.0, 576.0,
                                            1152.0, 2304.0, 4608.0, 9216.0};
// Three blanks and four 19-column fields make a 79-column orbit line.
constexpr std::size_t kRinex2OrbitIndent = 3;

using text::appendD19;
using text::appendI;

// Writes one orbit line: the indent, each value as a 19-column D field, then the line end; the
// last orbit line passes a single value.
void appendRow(std::string& record, std::size_t indent, std::initializer_list<double> values) {
    record.append(indent, ' ');
    for (const double value : values) {
        appendD19(record, value);
    }
    record.append(text::kLineEnd);
}

std::string rinex2Header(const HeaderTexts& texts, const LocalDateTime& conversionTime) {
    return navigationHeader("     2              NAVIGATION DATA", texts,
                            text::rinex2Date(conversionTime));
}

// I2,1X,I2.2,4I3,F5.1,3D19.12: PRN, the epoch of toc, af0, af1, af2.
std::string rinex2Record(const DatedEphemeris& dated) {
    const nav::Ephemeris& eph = dated.ephemeris;
    const EpochTime toc = clockEpoch(dated);
    std::string record;
    // Room for the first line and the seven orbit lines of about 80 characters each.
    record.reserve(8 * 80);
    appendI(record, dated.prn, 2);
    record.push_back(' ');
    text::appendRinex2DateTime(record, toc);
    text::appendF(record, toc.seconds, 5, 1);
    appendD19(record, eph.af0);
    appendD19(record, eph.af1);
    appendD19(record, eph.af2);
    record.append(text::kLineEnd);
    // RINEX 2 writes the unknown transmission time as 0.
    appendBroadcastOrbits(record, dated, kRinex2OrbitIndent, 0.0);
    return record;
}

}  // namespace

const NavigationLayout& rinex2Navigation() {
    // A function-local static, built on the first call and shared by every later caller.
    static const NavigationLayout layout{.header = rinex2Header, .record = rinex2Record};
    return layout;
}

std::string navigationHeader(std::string_view versionAndType, const HeaderTexts& texts,
                             std::string_view date) {
    std::string header(versionAndType);
    text::finishHeaderLine(header, "RINEX VERSION / TYPE");
    text::appendProgramLine(header, texts.program, texts.runBy, date);
    text::finishHeaderLine(header, "END OF HEADER");
    return header;
}

// toc is taken as seconds into the week: its whole seconds give the day of the week, the hour and
// the minute, and the seconds field keeps any fraction. With 86400 s per day, toc 93600.5 gives
// day 1, hour 26 % 24 = 2, minute 1560 % 60 = 0 and seconds 93600.5 - 60 * 1560 = 0.5.
EpochTime clockEpoch(const DatedEphemeris& dated) {
    const double toc = dated.ephemeris.toc;
    const auto wholeToc = static_cast<std::int64_t>(toc);
    return {.date = gps::dateOfGpsDay(dated.week, wholeToc / gps::kSecondsPerDay),
            .hour = static_cast<int>((wholeToc / 3600) % 24),
            .minute = static_cast<int>((wholeToc / 60) % 60),
            .seconds = toc - 60.0 * std::trunc(toc / 60.0)};
}

void appendBroadcastOrbits(std::string& record, const DatedEphemeris& dated, std::size_t indent,
                           double transmissionTime) {
    const nav::Ephemeris& eph = dated.ephemeris;
    appendRow(record, indent, {static_cast<double>(eph.iode), eph.crs, eph.deltaN, eph.m0});
    appendRow(record, indent, {eph.cuc, eph.e, eph.cus, eph.sqrtA});
    appendRow(record, indent, {eph.toe, eph.cic, eph.omega0, eph.cis});
    appendRow(record, indent, {eph.i0, eph.crc, eph.omega, eph.omegaDot});
    // Codes on L2 and the L2 P data flag are not broadcast in the words the block carries.
    appendRow(record, indent, {eph.idot, 0.0, static_cast<double>(dated.week), 0.0});
    // The modulo keeps the lookup inside the 16 table entries, so indices 0 to 15 map directly.
    appendRow(record, indent,
              {kUraMetres[static_cast<std::size_t>(eph.uraIndex) % kUraMetres.size()],
               static_cast<double>(eph.health), eph.tgd, static_cast<double>(eph.iodc)});
    appendRow(record, indent, {transmissionTime});
}

std::optional<DatedEphemeris> datedEphemeris(Bytes block, const EpochCalendar& calendar) {
    const auto decoded = rawlog::decodeEphemeris(block);
    if (!decoded) {
        return std::nullopt;
    }
    const nav::Ephemeris& ephemeris = decoded->ephemeris;
    // When the calendar cannot place the toe, the 10-bit week is moved into the second 1024-week
    // era.
    const int week = calendar.toeWeek(ephemeris.week10, ephemeris.toe)
                         .value_or(ephemeris.week10 + gps::kWeekRollover);
    return DatedEphemeris{.prn = decoded->prn, .ephemeris = ephemeris, .week = week};
}

}  // namespace zev::rinex
