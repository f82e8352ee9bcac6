// The per-user settings store from plain C++: the converters ask for and leave text values here
// and never see the store's own types.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zev::platform {

// The text under `key` in the store at `storePath` (levels separated by '/', as for
// openUserStore); nullopt when the value is missing, is not a text, or the store cannot be read.
std::optional<std::string> readUserText(std::string_view storePath, std::string_view key);

// Stores `value` as a text under `key` (a group and a name: "Erros/MsgSucesso") in the store at
// `storePath`; a store that cannot be written is left as it is.
void writeUserText(std::string_view storePath, std::string_view key, std::string_view value);

}  // namespace zev::platform
