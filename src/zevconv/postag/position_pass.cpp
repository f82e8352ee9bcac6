#include "zevconv/postag/position_pass.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <variant>

#include "platform/path_text.h"
#include "rawlog/blocks.h"
#include "rawlog/log_clock.h"
#include "zevconv/files/older_outputs.h"
#include "zevconv/parser/held_log_stream.h"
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
    const std::optional<double> receiveTime = block.ReceiveTime();
    if (!receiveTime) {
        return std::nullopt;
    }
    const double timeOfWeek = *receiveTime;
    const std::optional<int> week = clock.epochWeek(timeOfWeek);
    if (!week || *week <= 0 || *week > std::numeric_limits<std::uint16_t>::max()) {
        return std::nullopt;
    }
    return EpochTime{static_cast<std::uint16_t>(*week), timeOfWeek};
}

// The handlers of the decoded block kinds, as one visitor.
template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Spelled out for compilers that do not deduce an aggregate's arguments (clang 14).
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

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

    platform::FreeSpaceWatch disk(environment.freeSpace, watchedFolder(paths.stem));

    std::optional<HeldLogStream> heldLog;
    std::ifstream logFile;
    if (environment.heldLog) {
        heldLog.emplace(*environment.heldLog);
    } else {
        logFile.open(logPath, std::ios::binary);
        if (!logFile) {
            return kStgEAccessDenied;
        }
    }
    std::istream& log = heldLog ? static_cast<std::istream&>(*heldLog) : logFile;
    const std::uint64_t span = endPercent - startPercent;
    const bool read = ReadFeatureRecords(
        log, positionsPresent, epochs, positions, tags,
        [&](std::uint64_t offset, std::uint64_t size) {
            progress.SetProgress(static_cast<std::int32_t>(startPercent + span * offset / size));
            return disk.HasRoom();
        });
    if (!read) {
        return kStgEMediumFull;  // the writer closes with its pending point
    }
    logFile.close();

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

bool ReadFeatureRecords(std::istream& log, bool positionsPresent,
                        const std::vector<EpochTime>& epochs, PositionWriter& positions,
                        TagCollector& tags, const RecordWatch& beforeRecord) {
    // Without positions the measurement epochs are the vertex candidates.
    rawlog::LogClock measurementClock = epochClock(epochs);
    if (!positionsPresent) {
        tags.SetEpochList(epochs);
    }
    log.seekg(0, std::ios::end);
    const std::uint64_t size = std::max<std::int64_t>(log.tellg(), 1);
    log.seekg(0, std::ios::beg);
    VLogParserZEV parser(
        log, kNoLimit, positionsPresent ? MeasurementEpochs::Skipped : MeasurementEpochs::Decoded);
    while (const std::optional<VLogBlock> data = parser.NextData()) {
        // Behind the last block the stream has no position: all of it has been read.
        const std::int64_t at = parser.StreamPosition();
        if (!beforeRecord(at < 0 ? size : std::min<std::uint64_t>(at, size), size)) {
            return false;
        }
        std::visit(
            Overloaded{
                [&](const VLogDataMarconiZEV14& event) { tags.AddFeatureEvent(event.Fields()); },
                [&](const VLogDataMarconiZEV16& attribute) {
                    tags.AddFeatureAttribute(attribute.Fields());
                },
                [&](const VLogDataMarconiZEV21& record) {
                    const rawlog::Position position = record.Fields();
                    if (positions.TakePosition(position)) {
                        tags.AddVertex(positions.tagPoint());
                        // The time as the record holds it, its week as the project's files
                        // carry it.
                        tags.SetStartTime(ProjectWeek(static_cast<std::uint16_t>(position.week)),
                                          position.timeOfWeek);
                    }
                },
                [&](const VLogDataMarconiZEV23& measurements) {
                    if (const auto epoch = epochOf(measurements, measurementClock)) {
                        tags.AddEpoch(*epoch);
                    }
                },
                [&](const VLogDataMarconiZEV33& channels) {
                    positions.TakeSatellites(channels.Fields());
                    tags.AddVertex(positions.tagPoint());
                },
                [](const VLogDataMarconiZEV12&) {},
            },
            *data);
    }
    tags.EndOfLog();
    return true;
}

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
