// The GPS navigation file: a short header and one eight-line record per ephemeris block
// (IS-GPS-200 subframes 1 to 3 decoded by zev::nav), in RINEX 2.11 or 3.04 layout. Records are
// neither merged nor deduplicated.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "format/nav_words.h"
#include "rinex/conversion.h"
#include "rinex/epoch_calendar.h"
#include "rinex/log_scanner.h"

namespace zev::rinex {

// An ephemeris block's PRN and parameters with the full week of its toe.
struct DatedEphemeris {
    int prn = 0;
    nav::Ephemeris ephemeris;
    int week = 0;
};

// The ephemeris of a block, its week by the week rules (in a log without dates: the 10-bit week
// of transmission in the second 1024-week era); none for a block too short for the 24 words.
std::optional<DatedEphemeris> datedEphemeris(Bytes block, const EpochCalendar& calendar);

// The header and the records of one RINEX version.
struct NavigationLayout {
    std::string (*header)(const HeaderTexts& texts, const LocalDateTime& conversionTime);
    // One record, dated from the full week and toc.
    std::string (*record)(const DatedEphemeris& ephemeris);
};

const NavigationLayout& rinex2Navigation();
const NavigationLayout& rinex3Navigation();

// The seven "BROADCAST ORBIT" lines of a record, each indented by `indent` blanks, the last one
// holding `transmissionTime`: the block carries no handover word, so the time a message was
// sent is unknown, which RINEX 2 writes as 0 and RINEX 3 as 0.9999E+09.
void appendBroadcastOrbits(std::string& record, const DatedEphemeris& ephemeris, std::size_t indent,
                           double transmissionTime);

// The header: the "RINEX VERSION / TYPE" line's content, "PGM / RUN BY / DATE" with the date of
// creation, "END OF HEADER". The log holds no header information beyond these.
std::string navigationHeader(std::string_view versionAndType, const HeaderTexts& texts,
                             std::string_view date);

// The calendar time of a record's toc.
EpochTime clockEpoch(const DatedEphemeris& ephemeris);

}  // namespace zev::rinex
