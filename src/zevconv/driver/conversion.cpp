/*
 * Converts a receiver log into a project's output files and records those files in the project
 * file. ConvertLog wraps the internal convert and turns any exception into a result code. convert
 * checks the log, opens a progress window and reads the log header into ObservationSettings. It
 * refuses when an output it would replace is read-only, then runs the observation pass (raw data
 * only) and the position-and-tag pass, each on its own share of the progress bar. A successful run
 * writes the project file; a failed one folds some library codes into a single code and removes
 * the outputs.
 */
#include "zevconv/driver/conversion.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/path_text.h"
#include "rawlog/blocks.h"
#include "suite/files/project_file.h"
#include "zevconv/driver/stand_in_components.h"
#include "zevconv/files/older_outputs.h"
#include "zevconv/parser/held_log_stream.h"

namespace zev::conv {

namespace {

namespace fs = std::filesystem;
namespace identification = zev::log::identification;

constexpr char kCaption[] = "Convertendo arquivo";

// The share of the bar for the observation pass (0 to first) and for the position pass (first
// to second); the tag file takes the rest up to 100.
struct ProgressSplit {
    int first = 0;
    int second = 0;
};

// With both raw data and positions, observations take 0 to 50 and positions 50 to 90. With raw
// data only they take 0 to 90 and 90 to 95. With positions only, observations get 0 to 0 and
// positions 0 to 80.
ProgressSplit splitFor(std::uint8_t contentFlags) {
    if ((contentFlags & identification::kContentRaw) == 0) {
        return {0, 80};
    }
    if ((contentFlags & identification::kContentPositions) == 0) {
        return {90, 95};
    }
    return {50, 90};
}

// The library's file, data-file, dictionary and tag error families.
bool isLibraryFamilyFailure(Result result) {
    // Cast to unsigned so the code can be compared as a 32-bit value against the four inclusive
    // ranges below.
    const auto code = static_cast<std::uint32_t>(result);
    const auto within = [code](std::uint32_t first, std::uint32_t last) {
        return code >= first && code <= last;
    };
    return within(0x80040258u, 0x80040260u) || within(0x800405DCu, 0x80040627u) ||
           within(0x80040320u, 0x8004034Du) || within(0x800402BCu, 0x800402CFu);
}

// The older outputs that a conversion of a log with these content flags makes anew.
std::vector<fs::path> replacedOutputs(const suite::ProjectPaths& paths, std::uint8_t contentFlags) {
    // Tags and the project are always replaced; observations and orbits are replaced only with raw
    // data, and positions only with positions.
    std::vector<fs::path> files = {paths.tags, paths.project};
    if ((contentFlags & identification::kContentRaw) != 0) {
        files.insert(files.end(), {paths.observations, paths.orbits});
    }
    if ((contentFlags & identification::kContentPositions) != 0) {
        files.push_back(paths.positions);
    }
    return files;
}

// Records the outputs in the project file; `result` comes back as the call's result.
Result writeProjectFile(const suite::ProjectPaths& paths, const ObservationSettings& settings,
                        Result result, const ConversionEnvironment& environment) {
    const std::uint8_t flags = settings.contentFlags;
    const bool raw = (flags & identification::kContentRaw) != 0;
    if (!raw) {
        RemoveOlderOutput(paths.project);  // what stays makes Save fail
    }
    suite::TGerantFichierProjet project(paths.project);
    project.Load();
    if (!raw) {
        project.SetKeyLine("SOFTWARE=", SoftwareText(), suite::kProjectSection);
        project.SetKeyLine("RECEIVER=",
                           ReceiverText(settings.receiverName, settings.fileIdentification,
                                        settings.firstVersion, settings.secondVersion),
                           suite::kProjectSection, "NOVATEL_VERSION=");
        project.AddLine(ConversionDateText(environment.clock()), suite::kProjectSection);
    }
    if ((flags & identification::kContentPositions) != 0) {
        project.SetPositionFile(paths.positions.string());
        project.SetPositionLevel(settings.continuousRecording ? 2 : 1);
    }
    // kNothingToWrite means no tag file was made, so the project names no tag file and the call
    // reports kOk.
    if (result == TagCollector::kNothingToWrite) {
        result = kOk;
    } else {
        project.SetTagFile(paths.tags.string());
    }
    // A project that cannot be saved leaves its data files unnamed: that is no success.
    return project.Save() ? result : kStgEWriteFault;
}

Result convert(const char* logPath, const char* outputPath,
               const ConversionEnvironment& environment) {
    if (logPath == nullptr || outputPath == nullptr) {
        return kEPointer;
    }
    // With a held log the file at logPath is not checked, and the header is read from the held log
    // instead.
    if (!environment.heldLog) {
        if (const Result access = CheckLogAccess(platform::pathFromText(logPath)); access != kOk) {
            return access;
        }
    }

    std::unique_ptr<VWaitAbstract> progress;
    try {
        // A thrown error and a null window from the factory both give kNoProgressWindow.
        progress = environment.createProgress(logPath);
    } catch (...) {
        return kNoProgressWindow;
    }
    if (!progress) {
        return kNoProgressWindow;
    }
    progress->SetTitle(kCaption);
    progress->Begin();
    progress->SetProgress(1);
    progress->SetProgress(0);

    LogHeader header{};
    Result result = kOk;
    if (environment.heldLog) {
        HeldLogStream log(*environment.heldLog);
        result = ReadLogHeader(log, header);
    } else {
        result = ReadLogHeader(logPath, &header);
    }
    // Negative results are failures and end the conversion before any output is touched.
    if (result < 0) {
        return result;
    }
    const ObservationSettings settings = ObservationSettingsFrom(header);
    const ProgressSplit split = splitFor(settings.contentFlags);
    const suite::ProjectPaths paths = suite::projectPathsFor(platform::pathFromText(outputPath));
    // A read-only older output is refused before anything is replaced: the older project then
    // stays whole.
    if (std::ranges::any_of(replacedOutputs(paths, settings.contentFlags), IsReadOnlyFile)) {
        progress->End();
        return kStgEDiskIsWriteProtected;
    }

    // The observation pass fills this with its epoch times for the position pass; it stays empty
    // when the log has no raw data.
    std::vector<EpochTime> epochs;
    if ((settings.contentFlags & identification::kContentRaw) != 0) {
        result = environment.runObservationPass(settings, logPath, environment.heldLog, paths,
                                                *progress, 0, split.first, epochs);
    }
    // Any nonzero result from the observation pass, positive or negative, skips the position pass.
    if (result == kOk) {
        PositionPassEnvironment positionPass = environment.positionPass;
        positionPass.heldLog = environment.heldLog;
        result = ConvertPositionsAndTags(logPath, settings.contentFlags, paths, progress.get(),
                                         static_cast<std::uint32_t>(split.first),
                                         static_cast<std::uint32_t>(split.second), &epochs,
                                         positionPass);
    }
    // The bar is completed whatever the outcome.
    progress->SetProgress(100);

    // When the log holds positions, the project is written on any non-negative result; without
    // positions it is written only for kOk, kNothingToWrite or kFeaturesDropped. For example,
    // another positive result from a raw-only log leaves the project unwritten and the result
    // unchanged.
    if (result >= 0 &&
        ((settings.contentFlags & identification::kContentPositions) != 0 || result == kOk ||
         result == TagCollector::kNothingToWrite || result == kFeaturesDropped)) {
        result = writeProjectFile(paths, settings, result, environment);
    }
    if (result < 0) {
        // Codes in the four ranges are all reported as kLibraryFamilyFailure, which
        // DescribeConversionResult words as -3.
        if (isLibraryFamilyFailure(result)) {
            result = kLibraryFamilyFailure;
        }
        // A read-only file is no output of this conversion: it stays.
        for (const fs::path& file : paths.files()) {
            RemoveOlderOutput(file);
        }
    }
    progress->End();
    return result;
}

}  // namespace

// The decoded identification is dereferenced directly, so the header must yield one.
ObservationSettings ObservationSettingsFrom(const LogHeader& header) {
    const rawlog::Identification fields = *rawlog::decodeIdentification(header);
    ObservationSettings settings;
    settings.receiverName = rawlog::shownText(fields.receiverName);
    settings.recordingInterval = fields.intervalSeconds;
    // The height is stored in millimetres, so 1500, for example, becomes 1.5.
    settings.antennaHeight = static_cast<float>(fields.antennaHeightMm * 0.001);
    settings.contentFlags = fields.contentFlags;
    // Only recording mode 1 counts as continuous.
    settings.continuousRecording = fields.recordingMode == 1;
    settings.fileIdentification = rawlog::shownText(fields.fileId);
    settings.firstVersion = fields.versionMajor;
    settings.secondVersion = fields.versionMinor;
    return settings;
}

// Converts observations and orbits on the given share of the bar and copies out the pass's epochs
// even when the conversion failed.
Result RunObservationPass(const ObservationSettings& settings, const char* logPath,
                          std::optional<HeldLog> heldLog, const suite::ProjectPaths& paths,
                          VWaitAbstract& progress, int startPercent, int endPercent,
                          std::vector<EpochTime>& epochs) {
    ObservationPass pass(StandInComponents(heldLog));
    pass.settings = settings;
    const Result result =
        pass.ConvertObservationsAndOrbits(logPath, paths, &progress, startPercent, endPercent);
    epochs = pass.epochs();
    return result;
}

std::string DescribeConversionResult(Result result) {
    switch (result) {
        case kOk:
            return "converted";
        case kFeaturesDropped:
            return "converted (4: inconsistent feature events were dropped)";
        case kNoIdentificationBlock:
            return "failed (-1: the log does not begin with a receiver identification block)";
        case kUnusableContentFlags:
            return "failed (-2: the log holds neither raw data nor positions, or its recording "
                   "mode is unknown)";
        case kLibraryFamilyFailure:
            return "failed (-3: a file, data-file, dictionary or tag error)";
        case kNoProgressWindow:
            return "failed (-4: the progress window could not be made)";
        default:
            break;
    }
    // Any other positive result is a success shown with its number, so 7, for example, gives
    // "converted (7)".
    if (result > 0) {
        return fmt::format("converted ({})", result);
    }
    std::string text = suite::DescribeResult(result);
    // Trailing CR and LF are cut, and a text made only of line breaks becomes empty.
    text.erase(text.find_last_not_of("\r\n") + 1);
    // The code is printed as 0x followed by eight hex digits, then the library's text.
    return fmt::format("failed ({:#010x}: {})", static_cast<std::uint32_t>(result), text);
}

Result ConvertLog(const char* logPath, const char* outputPath,
                  const ConversionEnvironment& environment) {
    // An exception of any type thrown by convert becomes a result through ResultFromCurrentError.
    try {
        return convert(logPath, outputPath, environment);
    } catch (...) {
        return ResultFromCurrentError();
    }
}

}  // namespace zev::conv
