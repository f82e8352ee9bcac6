/*
 * Maps the stored port choice to device names: an index becomes "Com1".."Com4", and
 * resolveDeviceName turns such a name into the platform's device unless a typed device is given.
 */
#include "util/serial/device_name.h"

#include <algorithm>
#include <cctype>

#include "format/text.h"

namespace zev::serial {

namespace {

constexpr std::string_view kComPrefix = "com";

// 1 to 4 for "Com1".."Com4" in any letter case, 0 otherwise.
int comPortNumber(std::string_view name) {
    // The name must be the prefix plus exactly one digit, so "Com10" and "Com" both give 0.
    if (name.size() != kComPrefix.size() + 1) {
        return 0;
    }
    const bool prefixMatches =
        std::equal(kComPrefix.begin(), kComPrefix.end(), name.begin(), [](char expected, char c) {
            return std::tolower(static_cast<unsigned char>(c)) == expected;
        });
    const char digit = name.back();
    // The upper bound follows kPortChoices: with 4, both '0' and '5' are rejected.
    if (!prefixMatches || digit < '1' || digit > '0' + kPortChoices) {
        return 0;
    }
    return digit - '0';
}

}  // namespace

std::optional<std::string> portNameForIndex(int index) {
    if (index < 0 || index >= kPortChoices) {
        return std::nullopt;
    }
    return "Com" + std::to_string(index + 1);
}

std::string resolveDeviceName(std::string_view portName, std::string_view typedDevice) {
    if (const auto typed = text::trimmed(typedDevice, text::kWhiteSpace); !typed.empty()) {
        return std::string(typed);
    }
    const auto name = text::trimmed(portName, text::kWhiteSpace);
    if (const int number = comPortNumber(name); number != 0) {
#ifdef _WIN32
        return "COM" + std::to_string(number);
#else
        // On-board ports count from zero: "Com1" becomes /dev/ttyS0 and "com4" becomes /dev/ttyS3.
        return "/dev/ttyS" + std::to_string(number - 1);
#endif
    }
    return std::string(name);
}

}  // namespace zev::serial
