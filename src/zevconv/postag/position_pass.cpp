#include "zevconv/postag/position_pass.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <system_error>

#include "format/le.h"
#include "zevconv/parser/log_parser.h"
#include "zevconv/postag/position_writer.h"

namespace zev::conv {

namespace {

namespace fs = std::filesystem;
namespace identification = zev::log::identification;

// Removes `file` when it exists; raises STG_E_DISKISWRITEPROTECTED when it stays.
void removeOlder(const fs::path& file) {
    std::error_code error;
    fs::remove(file, error);
    if (error) {
        RaiseResult(kStgEDiskIsWriteProtected);
    }
}

// The folder the outputs go to; its disk is the one watched for free space. (Watching the
// folder rather than the root of its path finds the disk actually written to wherever
// file systems are mounted.)
fs::path watchedFolder(const fs::path& stem) {
    const fs::path folder = stem.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

Result convert(const fs::path& logPath, const fs::path& outputPath, VWaitAbstract& progress,
               std::uint32_t startPercent, std::uint32_t endPercent,
               const std::vector<EpochTime>& epochs, const PositionPassEnvironment& environment) {
    LogHeader header{};
    const Result headerResult = ReadLogHeader(logPath.string().c_str(), &header);
    if (headerResult < 0) {
        return headerResult;
    }
    const bool positionsPresent =
        (header[identification::kContentFlags] & identification::kContentPositions) != 0;

    std::optional<fs::path> positionFile;
    if (positionsPresent) {
        positionFile = OutputFile(outputPath, ".POS");
        removeOlder(*positionFile);
    }
    PositionWriter positions(positionFile);

    const fs::path tagFile = OutputFile(outputPath, ".TAG");
    removeOlder(tagFile);
    TagCollector tags(tagFile, environment.createStore);
    if (!positionsPresent) {
        tags.SetEpochList(epochs);
    }

    FreeSpaceWatch disk(environment.freeSpace, watchedFolder(OutputStem(outputPath)));

    std::ifstream log(logPath, std::ios::binary);
    if (!log) {
        return kStgEAccessDenied;
    }
    log.seekg(0, std::ios::end);
    const std::uint64_t size = std::max<std::int64_t>(log.tellg(), 1);
    log.seekg(0, std::ios::beg);

    const std::uint64_t span = endPercent - startPercent;
    VLogParserZEV parser(log, kNoLimit);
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
                positions.TakePosition(record);
                tags.AddVertex(positions.tagPoint());
                // The start time keeps the week as the record holds it.
                tags.SetStartTime(le::u16(record.Image(), zev::log::position::kWeek),
                                  le::f64(record.Image(), zev::log::position::kTimeOfWeek));
                break;
            }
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

fs::path OutputStem(const fs::path& outputPath) {
    return fs::path(outputPath).replace_extension();
}

fs::path OutputFile(const fs::path& outputPath, const char* extension) {
    fs::path file = OutputStem(outputPath);
    file += extension;
    return file;
}

Result ReadLogHeader(const char* logPath, LogHeader* header) {
    try {
        if (logPath == nullptr || header == nullptr) {
            return kEPointer;
        }
        const fs::path path(logPath);
        std::error_code error;
        if (!fs::exists(path, error)) {
            return error && error != std::errc::no_such_file_or_directory ? kStgEAccessDenied
                                                                          : kStgEFileNotFound;
        }
        std::ifstream log(path, std::ios::binary);
        if (!log) {
            return kStgEAccessDenied;
        }
        VLogParserZEV parser(log, kNoLimit);
        const std::unique_ptr<VLogData> first = parser.NextData();
        if (!first || first->type != kTypeIdentification) {
            return kNoIdentificationBlock;
        }
        const auto& block = static_cast<const VLogDataMarconiZEV12&>(*first);
        const std::uint8_t flags = block.image[identification::kContentFlags];
        const std::uint8_t mode = block.image[identification::kRecordingMode];
        if ((flags & (identification::kContentRaw | identification::kContentPositions)) == 0 ||
            mode > 1) {
            return kUnusableContentFlags;
        }
        *header = block.image;
        return kOk;
    } catch (...) {
        return ResultFromCurrentError();
    }
}

Result ConvertPositionsAndTags(const char* logPath, const char* outputPath, VWaitAbstract* progress,
                               std::uint32_t startPercent, std::uint32_t endPercent,
                               const std::vector<EpochTime>* epochs,
                               const PositionPassEnvironment& environment) {
    try {
        if (logPath == nullptr || outputPath == nullptr) {
            return kEPointer;
        }
        AssertNotNull(progress);
        AssertNotNull(epochs);
        AssertThat(startPercent <= endPercent && endPercent <= 100);
        return convert(logPath, outputPath, *progress, startPercent, endPercent, *epochs,
                       environment);
    } catch (...) {
        return ResultFromCurrentError();
    }
}

}  // namespace zev::conv
