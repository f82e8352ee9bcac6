/*
 * Implements the fixed-column field writers that both observation layouts use, each appending to
 * the caller's string and never removing from it. Numbers are formatted by std::to_chars into
 * stack buffers and right-justified by appendRight, and a numeric field too wide for its width is
 * written whole, which shifts every later column on the line. finishHeaderLine measures only the
 * text after the last '\n', so a header is built one line at a time, each line closed by it or by
 * kLineEnd before the next begins. rinex2Date and rinex3Date build the date strings that
 * appendProgramLine places in its third A20 field.
 */
#include "rinex/rinex_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zev::rinex::text {

namespace {

// A field longer than `width` gets no padding and is appended whole, never cut.
void appendRight(std::string& line, std::string_view field, std::size_t width) {
    if (field.size() < width) {
        line.append(width - field.size(), ' ');
    }
    line.append(field);
}

// Counts the digits of the integer part, with at least one: 0.5 gives 1, and 123.4 passes the
// limits 10 and 100 but not 1000, giving 3. The 400 bound ends the loop for any input.
int integerDigits(double magnitude) {
    int digits = 1;
    for (double limit = 10.0; magnitude >= limit && digits < 400; limit *= 10.0) {
        ++digits;
    }
    return digits;
}

}  // namespace

void appendA(std::string& line, std::string_view text, std::size_t width) {
    // Text longer than `width` is cut to its first `width` bytes.
    const std::size_t kept = std::min(text.size(), width);
    for (std::size_t i = 0; i < kept; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Replacing bytes below 0x20 and 0x7F keeps a NUL, tab or line break in a user text from
        // splitting or shifting the line; bytes from 0x80 up are copied unchanged.
        line.push_back(c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c));
    }
    line.append(width - kept, ' ');
}

void appendI(std::string& line, long long value, std::size_t width) {
    // 24 characters hold any long long with its sign, so to_chars cannot run out of room here.
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    appendRight(line, {buffer.data(), result.ptr}, width);
}

void appendTwoDigits(std::string& line, int value) {
    // The absolute value modulo 100 always leaves two digits: 7 gives "07", and -5 gives "05".
    const int twoDigits = std::abs(value) % 100;
    line.push_back(static_cast<char>('0' + twoDigits / 10));
    line.push_back(static_cast<char>('0' + twoDigits % 10));
}

void appendZeroPadded(std::string& line, long long value, std::size_t width) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    const std::string_view digits(buffer.data(), result.ptr);
    if (digits.size() < width) {
        line.append(width - digits.size(), '0');
    }
    line.append(digits);
}

void appendF(std::string& line, double value, int width, int decimals) {
    std::array<char, 512> buffer{};
    char* const begin = buffer.data();
    char* const end = begin + buffer.size();
    // NaN and the infinities are written as words, right-justified, instead of digits.
    if (!std::isfinite(value)) {
        appendRight(line, std::isnan(value) ? "NaN" : (value > 0 ? "INF" : "-INF"),
                    static_cast<std::size_t>(width));
        return;
    }
    const int wholeDigits = integerDigits(std::fabs(value));
    std::to_chars_result result{};
    // Example of the middle case: 123.456789 with width 8 and 7 decimals has 3 whole digits, and 3
    // + 7 > 8, so kept = 5; to_chars gives "123.45679", and two zeros follow, giving
    // "123.4567900".
    if (wholeDigits > width) {
        // The integer part alone is wider than the field, so scientific notation with width - 1
        // fraction digits is written.
        result = std::to_chars(begin, end, value, std::chars_format::scientific, width - 1);
    } else if (wholeDigits + decimals > width) {
        // Only `width` significant digits survive; the remaining decimals are zeros.
        const int kept = width - wholeDigits;
        result = std::to_chars(begin, end, value, std::chars_format::fixed, kept);
        char* out = result.ptr;
        // With a precision of 0, to_chars writes no decimal point, so one is added before the zero
        // decimals.
        if (kept == 0) {
            *out++ = '.';
        }
        for (int i = kept; i < decimals; ++i) {
            *out++ = '0';
        }
        result.ptr = out;
    } else {
        result = std::to_chars(begin, end, value, std::chars_format::fixed, decimals);
    }
    appendRight(line, {begin, result.ptr}, static_cast<std::size_t>(width));
}

// Example: 1.5 gives "1.50000000000e+00"; the '1' moves behind the point to give ".150000000000",
// and the exponent becomes 0 + 1 = 1, giving ".150000000000D+01". That is 17 characters and gets
// two leading blanks; -1.5 is 18 characters and gets one.
void appendD19(std::string& line, double value) {
    constexpr int kMantissaDigits = 12;
    std::array<char, 48> field{};
    char* out = field.data();
    if (!std::isfinite(value)) {
        appendRight(line, std::isnan(value) ? "NaN" : (value > 0 ? "INF" : "-INF"), 19);
        return;
    }
    if (value < 0) {
        *out++ = '-';
    }
    *out++ = '.';
    int exponent = 0;
    // Zero has no scientific form to split, so it is written as twelve zeros with exponent 0:
    // ".000000000000D+00".
    if (value == 0.0) {
        out = std::fill_n(out, kMantissaDigits, '0');
    } else {
        // d.ddddddddddde±x, rounded by to_chars; the leading digit moves behind the point.
        std::array<char, 48> scientific{};
        const auto result =
            std::to_chars(scientific.data(), scientific.data() + scientific.size(),
                          std::fabs(value), std::chars_format::scientific, kMantissaDigits - 1);
        const char* p = scientific.data();
        *out++ = *p++;
        ++p;  // the decimal point
        while (*p != 'e') {
            *out++ = *p++;
        }
        // from_chars does not accept a leading '+', so that sign is skipped; a '-' is parsed with
        // the digits.
        std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), result.ptr, exponent);
        // Moving the leading digit behind the point divides the mantissa by ten, so the exponent
        // rises by one.
        exponent += 1;
    }
    *out++ = 'D';
    *out++ = exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(exponent);
    // Exponents below 10 get a leading zero, so the exponent always has at least two digits.
    if (magnitude < 10) {
        *out++ = '0';
    }
    out = std::to_chars(out, field.data() + field.size(), magnitude).ptr;
    const std::string_view text(field.data(), static_cast<std::size_t>(out - field.data()));
    line.append(text.size() == 17 ? 2 : 1, ' ');
    line.append(text);
}

void appendBlanks(std::string& line, std::size_t count) {
    line.append(count, ' ');
}

void appendRinex2DateTime(std::string& line, const EpochTime& epoch) {
    // Two-digit year, then month, day, hour and minute as I3 each, giving 14 columns.
    appendTwoDigits(line, epoch.date.year);
    for (const int field : {epoch.date.month, epoch.date.day, epoch.hour, epoch.minute}) {
        appendI(line, field, 3);
    }
}

void appendRinex3DateTime(std::string& line, const EpochTime& epoch) {
    // A four-column year, then the other four fields, each as a blank and two zero-padded digits.
    appendI(line, epoch.date.year, 4);
    for (const int field : {epoch.date.month, epoch.date.day, epoch.hour, epoch.minute}) {
        line.push_back(' ');
        appendZeroPadded(line, field, 2);
    }
}

void appendTimeOfObs(std::string& header, const EpochTime& epoch, int secondsWidth, int decimals,
                     std::string_view timeSystem, std::string_view label) {
    for (const int field :
         {epoch.date.year, epoch.date.month, epoch.date.day, epoch.hour, epoch.minute}) {
        appendI(header, field, 6);
    }
    appendF(header, epoch.seconds, secondsWidth, decimals);
    // An empty time system, as in RINEX 2, leaves the seconds as the last field before the label.
    if (!timeSystem.empty()) {
        appendBlanks(header, 5);
        header.append(timeSystem);
    }
    finishHeaderLine(header, label);
}

void finishHeaderLine(std::string& line, std::string_view label) {
    // Only the current line counts: if the string ends with "\r\n" and 20 more characters, 40
    // blanks are added, so the label starts in column 61.
    const std::size_t start = line.rfind('\n') == std::string::npos ? 0 : line.rfind('\n') + 1;
    const std::size_t used = line.size() - start;
    // Content that already reaches column 60 or beyond gets no padding, and the label follows it
    // directly.
    if (used < kLabelColumn) {
        line.append(kLabelColumn - used, ' ');
    }
    line.append(label);
    line.append(kLineEnd);
}

void appendProgramLine(std::string& line, std::string_view program, std::string_view runBy,
                       std::string_view date) {
    appendA(line, program, 20);
    appendA(line, runBy, 20);
    appendA(line, date, 20);
    finishHeaderLine(line, "PGM / RUN BY / DATE");
}

// Day and month come first, each as two digits: day 5 and month 3 give "05/03/".
std::string rinex2Date(const LocalDateTime& t) {
    std::string date;
    appendTwoDigits(date, t.day);
    date.push_back('/');
    appendTwoDigits(date, t.month);
    date.push_back('/');
    // The year is I4, padded with blanks rather than zeros.
    appendI(date, t.year, 4);
    date.push_back(' ');
    appendTwoDigits(date, t.hour);
    date.push_back(':');
    appendTwoDigits(date, t.minute);
    date.push_back(':');
    appendTwoDigits(date, t.second);
    return date;
}

std::string rinex3Date(const LocalDateTime& t) {
    std::string date;
    // Year, month and day run together with no separators, the year zero-padded to four digits.
    appendZeroPadded(date, t.year, 4);
    appendTwoDigits(date, t.month);
    appendTwoDigits(date, t.day);
    date.push_back(' ');
    appendTwoDigits(date, t.hour);
    appendTwoDigits(date, t.minute);
    appendTwoDigits(date, t.second);
    date.append(" LCL");
    return date;
}

}  // namespace zev::rinex::text
