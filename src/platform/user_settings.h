// Reading the per-user settings store from plain C++: the converters' core asks for a text
// value here and never sees the store's own types.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zev::platform {

// The text under `key` in the store at `storePath` (levels separated by '/', as for
// openUserStore); nullopt when the value is missing, is not a text, or the store cannot be read.
std::optional<std::string> readUserText(std::string_view storePath, std::string_view key);

}  // namespace zev::platform
