/*
 * Turns result numbers into display texts. LoadMessage looks a number up in the message table only
 * and otherwise builds a text from the number's fields. DescribeResult tries the message table,
 * then the standard texts, and finally falls back to the text of kEFail.
 */
#include "suite/results/results.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace zev::suite {
namespace {

struct NumberedText {
    std::uint32_t number;
    std::string_view text;
};

// The tag store's file and tag errors that the converter meets; the other groups of the
// suite's table belong to other programs and fall back to the generic text.
constexpr std::array kMessageTable = {
    NumberedText{0x8004025bu, "File not opened\r\n"},
    NumberedText{0x8004025du, "No such file\r\n"},
    NumberedText{0x8004025fu, "Read only file\r\n"},
    NumberedText{0x800402c4u, "No tag file (*.TAG).\r\n"},
    NumberedText{0x800402c7u, "The database doesn't match with the tag file.\r\n"},
    NumberedText{0x8004032eu, "Can't add a feature to a tag file.\r\n"},
};

// What the platform says about the standard codes that the converter itself returns.
constexpr std::array kStandardTexts = {
    NumberedText{0x80004003u, "Invalid pointer"},
    NumberedText{0x80004005u, "Unspecified error"},
    NumberedText{0x8007000Eu, "Not enough memory"},
    NumberedText{0x80030002u, "The file could not be found"},
    NumberedText{0x80030005u, "Access denied"},
    NumberedText{0x80030013u, "The disk is write-protected"},
    NumberedText{0x8003001Du, "A disk error occurred during a write operation"},
    NumberedText{0x80030070u, "There is not enough space on the disk"},
};

template <std::size_t N>
std::optional<std::string_view> find(const std::array<NumberedText, N>& table,
                                     std::uint32_t number) {
    // A linear search in which the first entry with the number wins.
    const auto it = std::find_if(table.begin(), table.end(), [number](const NumberedText& entry) {
        return entry.number == number;
    });
    if (it == table.end()) {
        return std::nullopt;
    }
    return it->text;
}

std::string fallbackText(std::uint32_t number) {
    // Numbers below 0x10000 are shown in decimal: 42 gives "(#R42) Internal Software Error.".
    if (number < 0x10000u) {
        return fmt::format("(#R{}) Internal Software Error.", number);
    }
    constexpr std::array<char, 4> kSeverityLetters = {'M', 'I', 'E', 'L'};
    // Bits 16..29 give the first decimal number, the top two bits pick the letter and the low 16
    // bits give the last number: 0x80010002 gives "(MC1E2) Internal Software Error.".
    return fmt::format("(MC{}{}{}) Internal Software Error.", (number >> 16) & 0x3FFFu,
                       kSeverityLetters[number >> 30], number & 0xFFFFu);
}

}  // namespace

std::string LoadMessage(std::uint32_t number) {
    if (const auto text = find(kMessageTable, number)) {
        return std::string(*text);
    }
    return fallbackText(number);
}

std::string DescribeResult(Result result) {
    const auto number = static_cast<std::uint32_t>(result);
    if (const auto text = find(kMessageTable, number)) {
        return std::string(*text);
    }
    if (const auto text = find(kStandardTexts, number)) {
        return std::string(*text);
    }
    // kEFail must keep an entry in kStandardTexts, because this lookup's result is dereferenced
    // without a check.
    return std::string(*find(kStandardTexts, static_cast<std::uint32_t>(kEFail)));
}

}  // namespace zev::suite
