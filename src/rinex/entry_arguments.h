// The 32 texts of the exported entry, turned into conversion options. Switches are on exactly
// when their trimmed text is "True"; numeric texts use "." as the decimal separator and read as
// 0 when blank.
#pragma once

#include <stdexcept>
#include <string_view>

#include "rinex/conversion.h"
#include "rinex/rinex_entry.h"

namespace zev::rinex {

// A numeric argument that is not a number.
class ArgumentError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

bool switchOn(std::string_view text);
// A number text; blank reads as 0. Throws ArgumentError.
double numberOrZero(std::string_view text);

// The log path is not part of the options. Throws ArgumentError.
Options optionsFromTexts(const EntryTexts& texts);

}  // namespace zev::rinex
