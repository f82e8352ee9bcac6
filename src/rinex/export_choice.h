// The RINEX version the exported entry writes, with the RINEX 3 naming: the user's choice in the
// export window, remembered in the settings store ("Norvath") so that every export, with or
// without the window, writes what was chosen last. The entry's 32 texts stay as they are.
#pragma once

#include <string>

#include "rinex/conversion.h"

namespace zev::rinex {

struct ExportChoice {
    RinexVersion version = RinexVersion::V2;
    // RINEX 3: the long names of the RINEX 3 convention, else NAME.yyO and NAME.yyN.
    bool longNames = true;
    std::string country = "XXX";  // ISO 3166, three letters, of the long names

    friend bool operator==(const ExportChoice&, const ExportChoice&) = default;
};

// Settings values, texts as the utility stores its own: "2.11" or "3.04"; "1" or "0"; a country.
inline constexpr char kVersionKey[] = "Versao Rinex";
inline constexpr char kLongNamesKey[] = "Rinex Nomes Longos";
inline constexpr char kCountryKey[] = "Rinex Pais";

// "2.11" or "3.04".
std::string versionText(RinexVersion version);

// The remembered choice; a missing or malformed value reads as its default.
ExportChoice readExportChoice();
void rememberExportChoice(const ExportChoice& choice);

// Sets the version and, for RINEX 3, the naming in `options`.
void applyExportChoice(const ExportChoice& choice, Options& options);

}  // namespace zev::rinex
