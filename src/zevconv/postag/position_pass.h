// The position and tag pass: reads the receiver log from the start, writes the position file
// (".POS") record by record and feeds the tag collector, which then writes the tag file
// (".TAG").
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <span>
#include <vector>

#include "platform/free_space.h"
#include "suite/files/gps_time.h"
#include "suite/files/project_paths.h"
#include "zevconv/errors/errors.h"
#include "zevconv/postag/position_writer.h"
#include "zevconv/postag/tag_collector.h"
#include "zevconv/progress/wait.h"

namespace zev::conv {

// What the pass reaches outside itself; tests give their own.
struct PositionPassEnvironment {
    platform::FreeSpaceQuery freeSpace = platform::FreeSpaceOf;
    TagCollector::StoreFactory createStore = zev::suite::CreateTagStore;
    // The log's bytes when the caller holds them in memory: read instead of the log's file.
    std::optional<std::span<const std::uint8_t>> heldLog;
};

// Converts the positions and feature tags of `logPath`, whose header holds `contentFlags`, into
// the ".POS" and ".TAG" files of `paths`, progress running from `startPercent` to `endPercent`
// over the log and on to 100 over the tag file. `epochs` (required) are the observation epochs;
// without positions in the log the measurement blocks are the vertex candidates, dated and
// stamped by them. A position block whose time of week is not plausible is skipped. An older
// ".POS" or ".TAG" that is read-only stays: the pass then answers STG_E_DISKISWRITEPROTECTED. 0;
// 1 when the log held no feature (no tag file); 4 when feature events had to be dropped; or a
// failure code (see docs/zevcnvt.md).
Result ConvertPositionsAndTags(const char* logPath, std::uint8_t contentFlags,
                               const suite::ProjectPaths& paths, VWaitAbstract* progress,
                               std::uint32_t startPercent, std::uint32_t endPercent,
                               const std::vector<EpochTime>* epochs,
                               const PositionPassEnvironment& environment = {});

// Asked before each record with the bytes read so far (up to behind the record) and the log's
// size (at least 1); false stops the reading there.
using RecordWatch = std::function<bool(std::uint64_t offset, std::uint64_t size)>;

// The pass's reading loop, which every reader of a log's features shares: the records of `log`
// (from its start) in order, positions through `positions` and feature events, attributes and
// vertices into `tags`, which is told of the end of the log. Without positions in the log the
// measurement epochs, dated by `epochs`, are the vertex candidates. False when `beforeRecord`
// stopped the reading.
bool ReadFeatureRecords(std::istream& log, bool positionsPresent,
                        const std::vector<EpochTime>& epochs, PositionWriter& positions,
                        TagCollector& tags, const RecordWatch& beforeRecord);

// ConvertPositionsAndTags's success when some feature events were dropped.
inline constexpr Result kFeaturesDropped = 4;

}  // namespace zev::conv
