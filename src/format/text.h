// Blank trimming for the texts that cross the system's boundaries: fixed-width fields of the
// log, entry arguments, typed device names, settings values and project-file lines.
#pragma once

#include <string_view>

namespace zev::text {

inline constexpr std::string_view kSpaces = " ";
inline constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";

// `text` without trailing characters found in `blanks`.
constexpr std::string_view trimmedRight(std::string_view text, std::string_view blanks = kSpaces) {
    const auto last = text.find_last_not_of(blanks);
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

// `text` without leading and trailing characters found in `blanks`.
constexpr std::string_view trimmed(std::string_view text, std::string_view blanks = kSpaces) {
    const auto first = text.find_first_not_of(blanks);
    return first == std::string_view::npos ? std::string_view{}
                                           : trimmedRight(text.substr(first), blanks);
}

}  // namespace zev::text
