// Colon-separated values of the command line's repeatable options ("30:64:9:MARCO").
#pragma once

#include <charconv>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zev::sim {

// At most `maxFields` fields; the last one keeps any further colons.
inline std::vector<std::string_view> splitFields(std::string_view text, std::size_t maxFields) {
    std::vector<std::string_view> fields;
    while (fields.size() + 1 < maxFields) {
        const auto colon = text.find(':');
        if (colon == std::string_view::npos) {
            break;
        }
        fields.push_back(text.substr(0, colon));
        text.remove_prefix(colon + 1);
    }
    fields.push_back(text);
    return fields;
}

// The number `field` of the option value `whole`, within [low, high]; throws
// std::invalid_argument naming both otherwise.
template <typename T>
T parseNumber(std::string_view field, std::string_view whole, T low, T high) {
    T value{};
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc{} || end != field.data() + field.size() || value < low || value > high) {
        throw std::invalid_argument("bad number \"" + std::string(field) + "\" in \"" +
                                    std::string(whole) + "\"");
    }
    return value;
}

}  // namespace zev::sim
