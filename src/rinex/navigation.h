// The RINEX 2 GPS navigation file: a three-line header and one eight-line record per ephemeris
// block (IS-GPS-200 subframes 1 to 3 decoded by zev::nav). Records are neither merged nor
// deduplicated.
#pragma once

#include <optional>
#include <string>

#include "format/nav_words.h"
#include "rinex/conversion.h"
#include "rinex/epoch_calendar.h"
#include "rinex/log_scanner.h"

namespace zev::rinex {

std::string navigationHeader(const HeaderTexts& texts, const LocalDateTime& conversionTime);

// One record for PRN `prn`, dated from its full week and toc.
std::string navigationRecord(int prn, const nav::Ephemeris& ephemeris, int week);

// Appends the record of an ephemeris block to `out`, with the full week of its toe by the week
// rules (in a log without dates: the 10-bit week of transmission in the second 1024-week era);
// blocks too short to hold the 24 words are passed over. Returns whether a record was written.
bool appendEphemeris(Bytes block, const EpochCalendar& calendar, std::string& out);

}  // namespace zev::rinex
