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

using text::appendD19;
using text::appendI;

void appendRow(std::string& record, std::initializer_list<double> values) {
    record.append("   ");
    for (const double value : values) {
        appendD19(record, value);
    }
    record.append(text::kLineEnd);
}

}  // namespace

std::string navigationHeader(const HeaderTexts& texts, const LocalDateTime& conversionTime) {
    std::string header = "     2              NAVIGATION DATA";
    text::finishHeaderLine(header, "RINEX VERSION / TYPE");
    text::appendProgramLine(header, texts.program, texts.runBy, conversionTime);
    text::finishHeaderLine(header, "END OF HEADER");
    return header;
}

std::string navigationRecord(int prn, const nav::Ephemeris& eph, int week) {
    const auto toc = static_cast<std::int64_t>(eph.toc);
    const gps::Date date = gps::dateOfGpsDay(week, toc / gps::kSecondsPerDay);

    std::string record;
    record.reserve(8 * 80);
    appendI(record, prn, 2);
    record.push_back(' ');
    text::appendTwoDigits(record, date.year);
    appendI(record, date.month, 3);
    appendI(record, date.day, 3);
    appendI(record, (toc / 3600) % 24, 3);
    appendI(record, (toc / 60) % 60, 3);
    text::appendF(record, eph.toc - 60.0 * std::trunc(eph.toc / 60.0), 5, 1);
    appendD19(record, eph.af0);
    appendD19(record, eph.af1);
    appendD19(record, eph.af2);
    record.append(text::kLineEnd);

    appendRow(record, {static_cast<double>(eph.iode), eph.crs, eph.deltaN, eph.m0});
    appendRow(record, {eph.cuc, eph.e, eph.cus, eph.sqrtA});
    appendRow(record, {eph.toe, eph.cic, eph.omega0, eph.cis});
    appendRow(record, {eph.i0, eph.crc, eph.omega, eph.omegaDot});
    // Codes on L2 and the L2 P data flag are not broadcast in the words the block carries.
    appendRow(record, {eph.idot, 0.0, static_cast<double>(week), 0.0});
    appendRow(record, {kUraMetres[static_cast<std::size_t>(eph.uraIndex) % kUraMetres.size()],
                       static_cast<double>(eph.health), eph.tgd, static_cast<double>(eph.iodc)});
    appendRow(record, {0.0});  // transmission time
    return record;
}

bool appendEphemeris(Bytes block, const EpochCalendar& calendar, std::string& out) {
    const auto decoded = rawlog::decodeEphemeris(block);
    if (!decoded) {
        return false;
    }
    const nav::Ephemeris& ephemeris = decoded->ephemeris;
    const int week = calendar.toeWeek(ephemeris.week10, ephemeris.toe)
                         .value_or(ephemeris.week10 + gps::kWeekRollover);
    out += navigationRecord(decoded->prn, ephemeris, week);
    return true;
}

}  // namespace zev::rinex
