// The conversion of one receiver log into a post-processing project: checks the log, shows the
// progress, runs the observation pass and the position and tag pass, records the outcome in the
// project file (".GPS") and, on failure, deletes every output file. ConvertZEVtoPloten and
// `zev ploten` both run it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "suite/files/gps_time.h"
#include "suite/files/project_paths.h"
#include "suite/rawlog/raw_log_reader.h"
#include "zevconv/driver/log_header.h"
#include "zevconv/errors/errors.h"
#include "zevconv/obsorb/observation_pass.h"
#include "zevconv/postag/position_pass.h"
#include "zevconv/progress_window/conversion_progress.h"

namespace zev::conv {

// The driver's own results.
inline constexpr Result kLibraryFamilyFailure = -3;  // a file, data-file, dictionary or tag error
inline constexpr Result kNoProgressWindow = -4;

ObservationSettings ObservationSettingsFrom(const LogHeader& header);

// The log's bytes when the caller holds them in memory; they stay the caller's.
using HeldLog = suite::HeldLog;

// The observation and orbit pass: converts the log's raw data (`heldLog`, else the file at
// `logPath`) into the project of `paths` between `startPercent` and `endPercent` and leaves the
// written epochs in `epochs`.
using ObservationPassRun = std::function<Result(
    const ObservationSettings& settings, const char* logPath, std::optional<HeldLog> heldLog,
    const suite::ProjectPaths& paths, VWaitAbstract& progress, int startPercent, int endPercent,
    std::vector<EpochTime>& epochs)>;

// The observation pass with the suite's components.
Result RunObservationPass(const ObservationSettings& settings, const char* logPath,
                          std::optional<HeldLog> heldLog, const suite::ProjectPaths& paths,
                          VWaitAbstract& progress, int startPercent, int endPercent,
                          std::vector<EpochTime>& epochs);

// Everything the conversion reaches outside itself; tests and the command line give their own.
struct ConversionEnvironment {
    // The progress with its text line; may raise (the conversion then gives kNoProgressWindow).
    std::function<std::unique_ptr<VWaitAbstract>(std::string_view textLine)> createProgress =
        CreateConversionProgress;
    ObservationPassRun runObservationPass = RunObservationPass;
    PositionPassEnvironment positionPass;
    LocalClock clock = platform::localNow;
    // The log's bytes when the caller holds them in memory (the fuzzer): every pass reads them
    // instead of a file, and `logPath` only names the log. Outputs still go to files.
    std::optional<HeldLog> heldLog;
};

// Converts `logPath` into the project named by the stem of `outputPath`. 0 or a positive
// success, else a failure code (docs/zevcnvt.md lists them). Raises nothing.
Result ConvertLog(const char* logPath, const char* outputPath,
                  const ConversionEnvironment& environment = {});

// A short text for a conversion's result: the driver's own codes and successes in words, other
// failures as DescribeResult gives them, each with its code.
std::string DescribeConversionResult(Result result);

}  // namespace zev::conv
