// The position and tag pass: reads the receiver log from the start, writes the position file
// (".POS") record by record and feeds the tag collector, which then writes the tag file
// (".TAG"). Also the check of the log's receiver identification block, which the driver runs
// before either pass.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "format/log_format.h"
#include "platform/free_space.h"
#include "suite/files/gps_time.h"
#include "zevconv/errors/errors.h"
#include "zevconv/postag/tag_collector.h"
#include "zevconv/progress/wait.h"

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

// The output path without its extension: every output file is this plus its own extension.
std::filesystem::path OutputStem(const std::filesystem::path& outputPath);
std::filesystem::path OutputFile(const std::filesystem::path& outputPath, const char* extension);

// What the pass reaches outside itself; tests give their own.
struct PositionPassEnvironment {
    platform::FreeSpaceQuery freeSpace = platform::FreeSpaceOf;
    TagCollector::StoreFactory createStore = zev::suite::CreateTagStore;
};

// Converts the positions and feature tags of `logPath` into the stem of `outputPath`, progress
// running from `startPercent` to `endPercent` over the log and on to 100 over the tag file.
// `epochs` (required) are the observation epochs; without positions in the log the measurement
// blocks are the vertex candidates, dated and stamped by them. A position block whose time of
// week is not plausible is skipped. An older ".POS" or ".TAG" that is read-only stays: the pass
// then answers STG_E_DISKISWRITEPROTECTED. 0; 1 when the log held no feature (no tag file); 4 when
// feature events had to be dropped; or a failure code (see docs/zevcnvt.md).
Result ConvertPositionsAndTags(const char* logPath, const char* outputPath, VWaitAbstract* progress,
                               std::uint32_t startPercent, std::uint32_t endPercent,
                               const std::vector<EpochTime>* epochs,
                               const PositionPassEnvironment& environment = {});

// ConvertPositionsAndTags's success when some feature events were dropped.
inline constexpr Result kFeaturesDropped = 4;

}  // namespace zev::conv
