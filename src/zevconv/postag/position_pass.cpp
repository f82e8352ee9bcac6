#include "zevconv/postag/position_pass.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <memory>

#include "format/le.h"
#include "format/log_format.h"
#include "platform/path_text.h"
#include "rawlog/blocks.h"
#include "rawlog/log_clock.h"
#include "zevconv/files/older_outputs.h"
#include "zevconv/parser/log_parser.h"
#include "zevconv/postag/position_writer.h"

namespace zev::conv {

namespace {

namespace fs = std::filesystem;
namespace identification = zev::log::identification;

// Removes `file` when it exists; raises STG_E_DISKISWRITEPROTECTED when it stays (read-only
// files stay, as for the observation pass).
void removeOlder(const fs::path& file) {
    if (!RemoveOlderOutput(file)) {
        RaiseResult(kStgEDiskIsWriteProtected);
    }
}

// The full weeks of a log's measurement blocks, for a log without positions: the observation
// epochs' weeks, carried from the first epoch on by the week rules of the raw log reader.
rawlog::LogClock epochClock(const std::vector<EpochTime>& epochs) {
    if (epochs.empty()) {
        return rawlog::LogClock(std::nullopt);
    }
    return rawlog::LogClock(rawlog::LogReference{{epochs.front().week, epochs.front().timeOfWeek},
                                                 rawlog::DateSource::Ephemerides});
}

// A measurement block's epoch; none when its time is not plausible or nothing dates it.
std::optional<EpochTime> epochOf(const VLogDataMarconiZEV23& block, rawlog::LogClock& clock) {
    const double timeOfWeek = le::f64(block.Image(), zev::log::measurements::kReceiveTime);
    if (!rawlog::plausibleTimeOfWeek(timeOfWeek)) {
        return std::nullopt;
    }
    const std::optional<int> week = clock.epochWeek(timeOfWeek);
    if (!week || *week <= 0 || *week > std::numeric_limits<std::uint16_t>::max()) {
        return std::nullopt;
    }
    return EpochTime{static_cast<std::uint16_t>(*week), timeOfWeek};
}

// The folder the outputs go to; its disk is the one watched for free space. (Watching the
// folder rather than the root of its path finds the disk actually written to wherever
// file systems are mounted.)
fs::path watchedFolder(const fs::path& stem) {
    const fs::path folder = stem.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

Result convert(const fs::path& logPath, std::uint8_t contentFlags, const suite::ProjectPaths& paths,
               VWaitAbstract& progress, std::uint32_t startPercent, std::uint32_t endPercent,
               const std::vector<EpochTime>& epochs, const PositionPassEnvironment& environment) {
    const bool positionsPresent = (contentFlags & identification::kContentPositions) != 0;

    std::optional<fs::path> positionFile;
    if (positionsPresent) {
        positionFile = paths.positions;
        removeOlder(*positionFile);
    }
    PositionWriter positions(positionFile);

    removeOlder(paths.tags);
    TagCollector tags(paths.tags, environment.createStore);
    // Without positions the measurement epochs are the vertex candidates.
    rawlog::LogClock measurementClock = epochClock(epochs);
    if (!positionsPresent) {
        tags.SetEpochList(epochs);
    }

    platform::FreeSpaceWatch disk(environment.freeSpace, watchedFolder(paths.stem));

    std::ifstream log(logPath, std::ios::binary);
    if (!log) {
        return kStgEAccessDenied;
    }
    log.seekg(0, std::ios::end);
    const std::uint64_t size = std::max<std::int64_t>(log.tellg(), 1);
    log.seekg(0, std::ios::beg);

    const std::uint64_t span = endPercent - startPercent;
    VLogParserZEV parser(
        log, kNoLimit, positionsPresent ? MeasurementEpochs::Skipped : MeasurementEpochs::Decoded);
    while (const std::unique_ptr<VLogData> data = parser.NextData()) {
        const std::int64_t at = parser.StreamPosition();
        const std::uint64_t offset = at < 0 ? size : std::min<std::uint64_t>(at, size);
        progress.SetProgress(static_cast<std::int32_t>(startPercent + span * offset / size));
        if (!disk.HasRoom()) {
            return kStgEMediumFull;  // the writer closes with its pending point
        }
        switch (data->type) {
            case kTypeEvent:
                tags.AddFeatureEvent(static_cast<const VLogDataMarconiZEV14&>(*data));
                break;
            case kTypeAttribute:
                tags.AddFeatureAttribute(static_cast<const VLogDataMarconiZEV16&>(*data));
                break;
            case kTypePosition: {
                const auto& record = static_cast<const VLogDataMarconiZEV21&>(*data);
                if (positions.TakePosition(record)) {
                    tags.AddVertex(positions.tagPoint());
                    // The time as the record holds it, its week as the project's files carry it.
                    tags.SetStartTime(
                        ProjectWeek(le::u16(record.Image(), zev::log::position::kWeek)),
                        le::f64(record.Image(), zev::log::position::kTimeOfWeek));
                }
                break;
            }
            case kTypeMeasurementEpoch:
                if (const auto epoch = epochOf(static_cast<const VLogDataMarconiZEV23&>(*data),
                                               measurementClock)) {
                    tags.AddEpoch(*epoch);
                }
                break;
            case kTypeChannelStatus:
                positions.TakeSatellites(static_cast<const VLogDataMarconiZEV33&>(*data));
                tags.AddVertex(positions.tagPoint());
                break;
            default:
                break;
        }
    }
    tags.EndOfLog();
    log.close();

    if (!disk.HasRoomNow()) {
        return kStgEMediumFull;
    }
    const Result written = tags.WriteTagFile(progress, static_cast<int>(endPercent), 100);
    if (written < 0) {
        return written;
    }
    positions.Close();  // here a failing write is the result
    return tags.HasDropped() ? kFeaturesDropped : written;
}

}  // namespace

Result ConvertPositionsAndTags(const char* logPath, std::uint8_t contentFlags,
                               const suite::ProjectPaths& paths, VWaitAbstract* progress,
                               std::uint32_t startPercent, std::uint32_t endPercent,
                               const std::vector<EpochTime>* epochs,
                               const PositionPassEnvironment& environment) {
    try {
        if (logPath == nullptr) {
            return kEPointer;
        }
        AssertNotNull(progress);
        AssertNotNull(epochs);
        AssertThat(startPercent <= endPercent && endPercent <= 100);
        return convert(platform::pathFromText(logPath), contentFlags, paths, *progress,
                       startPercent, endPercent, *epochs, environment);
    } catch (...) {
        return ResultFromCurrentError();
    }
}

}  // namespace zev::conv
