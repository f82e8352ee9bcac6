// ConvertZEVtoPloten, the library's exported entry: converts the receiver log at `logPath` into
// a post-processing project beside it (`outputPath` names the project; callers pass the log's
// path) and returns a result code, negative on failure. Nothing escapes the entry.
#pragma once

#include <cstdint>

#include "platform/export.h"

ZEV_EXPORT std::int32_t ConvertZEVtoPloten(const char* logPath, const char* outputPath);
