// Fixed-column text fields of RINEX 2.11 and 3.04 records, appended to a line being built.
// Numbers always use "." as the decimal separator (std::to_chars ignores the locale).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "rinex/conversion.h"

namespace zev::rinex::text {

inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::size_t kLabelColumn = 60;  // header labels start in column 61

// A n: cut to `width` or padded with blanks; control bytes (NUL included) become blanks.
void appendA(std::string& line, std::string_view text, std::size_t width);

// I n: a whole number right-justified in `width` columns (wider when it does not fit).
void appendI(std::string& line, long long value, std::size_t width);

// I2.2: two digits with a leading zero (the two-digit year).
void appendTwoDigits(std::string& line, int value);

// In.n: a non-negative whole number in `width` digits with leading zeros (wider when it does not
// fit).
void appendZeroPadded(std::string& line, long long value, std::size_t width);

// F n.d: fixed point with `decimals` decimals right-justified in `width` columns, rounded to at
// most `width` significant digits; a value whose integer part has more than `width` digits is
// written in scientific notation. A longer result is not cut.
void appendF(std::string& line, double value, int width, int decimals);

// D19.12: mantissa .dddddddddddd (0.1 <= |m| < 1), "D", signed exponent of two or more digits,
// preceded by two blanks when 17 characters long and by one otherwise.
void appendD19(std::string& line, double value);

void appendBlanks(std::string& line, std::size_t count);

// The date, hour and minute of an epoch record: RINEX 2 as I2.2,4I3 ("26  3 14 10  0"), RINEX 3
// as I4,4(1X,I2.2) ("2026 03 14 10 00"). The seconds follow in each record's own format.
void appendRinex2DateTime(std::string& line, const EpochTime& epoch);
void appendRinex3DateTime(std::string& line, const EpochTime& epoch);

// A "TIME OF FIRST OBS" or "TIME OF LAST OBS" line: 5I6 and the seconds as F`secondsWidth`.
// `decimals` (RINEX 2 F12.6, RINEX 3 F13.7), then, when given, five blanks and the time system.
void appendTimeOfObs(std::string& header, const EpochTime& epoch, int secondsWidth, int decimals,
                     std::string_view timeSystem, std::string_view label);

// Pads a header line's content to column 60, adds its label and the line end.
void finishHeaderLine(std::string& line, std::string_view label);

// The "PGM / RUN BY / DATE" line: program, run-by and the date of file creation as A20 each.
void appendProgramLine(std::string& line, std::string_view program, std::string_view runBy,
                       std::string_view date);

// The date of file creation from the local date and time of the conversion: RINEX 2 as
// dd/mm/yyyy hh:mm:ss, RINEX 3 as yyyymmdd hhmmss LCL (a local time of an unknown zone).
std::string rinex2Date(const LocalDateTime& conversionTime);
std::string rinex3Date(const LocalDateTime& conversionTime);

}  // namespace zev::rinex::text
