/*
 * Reads and writes the RINEX version, naming and country kept in the settings store, and copies
 * them into conversion options. Each stored value is trimmed and checked; one that is missing or
 * does not fit keeps the ExportChoice default.
 */
#include "rinex/export_choice.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "format/text.h"
#include "platform/user_settings.h"

namespace zev::rinex {
namespace {

constexpr char kStore[] = "Norvath";

bool isCountryCode(std::string_view code) {
    return code.size() == 3 && std::ranges::all_of(code, [](char c) {
               return std::isalpha(static_cast<unsigned char>(c)) != 0;
           });
}

std::optional<std::string> storedText(const char* key) {
    const auto text = platform::readUserText(kStore, key);
    return text ? std::optional<std::string>(std::string(zev::text::trimmed(*text))) : std::nullopt;
}

}  // namespace

std::string versionText(RinexVersion version) {
    return version == RinexVersion::V3 ? "3.04" : "2.11";
}

ExportChoice readExportChoice() {
    ExportChoice choice;
    // Only a stored "3.04" selects RINEX 3; an absent value or any other text leaves 2.11.
    if (storedText(kVersionKey) == versionText(RinexVersion::V3)) {
        choice.version = RinexVersion::V3;
    }
    // Any value other than "0" or "1" keeps the default of long names.
    if (const auto longNames = storedText(kLongNamesKey); longNames == "0" || longNames == "1") {
        choice.longNames = *longNames == "1";
    }
    // Three letters in any case, stored as capitals: "bra" becomes "BRA", while "BR" or "B1A"
    // keeps "XXX".
    if (const auto country = storedText(kCountryKey); country && isCountryCode(*country)) {
        choice.country = *country;
        std::ranges::transform(choice.country, choice.country.begin(), [](char c) {
            return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        });
    }
    return choice;
}

void rememberExportChoice(const ExportChoice& choice) {
    platform::writeUserText(kStore, kVersionKey, versionText(choice.version));
    platform::writeUserText(kStore, kLongNamesKey, choice.longNames ? "1" : "0");
    platform::writeUserText(kStore, kCountryKey, choice.country);
}

void applyExportChoice(const ExportChoice& choice, Options& options) {
    options.version = choice.version;
    // For RINEX 2 the naming and the country already in `options` are left as they were.
    if (choice.version == RinexVersion::V3) {
        options.shortNames = !choice.longNames;
        options.station.country = choice.country;
    }
}

}  // namespace zev::rinex
