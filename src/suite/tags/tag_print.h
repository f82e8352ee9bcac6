// A readable listing of a tag file's tree, for `zev dump` and for people checking a file.
#pragma once

#include <string>
#include <string_view>

#include "suite/tags/tag_file.h"

namespace zev::suite {

// "numeric", "text", "site group" or "reference".
std::string_view ValueKindName(ValueKind kind);

// Definitions with their attribute definitions and scenario, then objects with their values
// and vertex records (time stamps 1 and 2 as week and seconds, position in degrees).
std::string FormatTagFile(const TagFile& file);

}  // namespace zev::suite
