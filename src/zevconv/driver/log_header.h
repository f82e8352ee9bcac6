// The check of a receiver log before its conversion: the file can be read and begins with a
// receiver identification block (block 12) that names what the log holds.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <istream>

#include "format/log_format.h"
#include "zevconv/errors/errors.h"

namespace zev::conv {

// The image of the log's block 12, sync byte to check word.
using LogHeader = std::array<std::uint8_t, zev::log::identification::kBlockSize>;

// ReadLogHeader's own results besides the storage codes.
inline constexpr Result kNoIdentificationBlock = -1;
inline constexpr Result kUnusableContentFlags = -2;

// Whether the log can be read: 0; STG_E_FILENOTFOUND when it does not exist; STG_E_ACCESSDENIED
// when its folder cannot be searched, it is no regular file (a pipe or a device would never end)
// or it does not open for reading.
Result CheckLogAccess(const std::filesystem::path& logPath);

// Checks that the log exists, can be read, begins with a receiver identification block whose
// content flags name raw data or positions and whose recording mode is 0 or 1; copies the block
// into `header`. 0, STG_E_FILENOTFOUND, STG_E_ACCESSDENIED, kNoIdentificationBlock or
// kUnusableContentFlags (E_POINTER for a missing argument).
Result ReadLogHeader(const char* logPath, LogHeader* header);
// The same checks of a log read from `log` (binary, at its start): 0, kNoIdentificationBlock or
// kUnusableContentFlags.
Result ReadLogHeader(std::istream& log, LogHeader& header);

}  // namespace zev::conv
