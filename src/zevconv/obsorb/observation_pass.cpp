#include "zevconv/obsorb/observation_pass.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/path_text.h"
#include "zevconv/files/older_outputs.h"

namespace zev::conv {
namespace {

namespace fs = std::filesystem;

// Floating-point slack so that epochs exactly 0.0005 s apart count as duplicates.
constexpr double kDuplicateSlack = 1e-9;

// A component's result: failures end the pass as errors.
suite::Result check(suite::Result result) {
    if (suite::failed(result)) {
        RaiseResult(result);
    }
    return result;
}

// Progress within [0, 100], whatever the times the reader gives.
void showProgress(VWaitAbstract& progress, double percent) {
    progress.SetProgress(static_cast<std::int32_t>(std::clamp(std::trunc(percent), 0.0, 100.0)));
}

// The pass's share of the bar: epochs from base1 over span1, ephemerides from base2 over span2.
struct ProgressSplit {
    double base1, span1, base2, span2;

    ProgressSplit(int start, int end)
        : base1(start + 10.0),
          span1(0.9 * std::trunc(end - start - 10.0)),
          base2(std::trunc(start + span1)),
          span2(end - base2) {}
};

bool duplicateOf(const suite::EpochTime& epoch, const std::optional<suite::EpochTime>& last) {
    return last && epoch.week == last->week &&
           std::fabs(epoch.timeOfWeek - last->timeOfWeek) <= kDuplicateWindow + kDuplicateSlack;
}

// The raw log reader with what it opened of the log.
struct LogSource {
    std::unique_ptr<suite::RawLogReader> reader;
    std::unique_ptr<suite::LogFile> logFile;
    std::unique_ptr<suite::ObservationReader> observations;
};

// The project writer with its two sinks, which stay the writer's.
struct ProjectTarget {
    std::unique_ptr<suite::ProjectWriter> writer;
    suite::ObservationSink* observations = nullptr;
    suite::OrbitSink* orbits = nullptr;
};

// What the copying steps share: the output disk, asked before every record, and the bar.
struct Copying {
    platform::FreeSpaceWatch& disk;
    VWaitAbstract& progress;
    ProgressSplit split;
};

// Deletes the older files that the project writer makes anew; false when one stays.
bool removeOlderProject(const suite::ProjectPaths& paths) {
    for (const fs::path& file : {paths.observations, paths.orbits, paths.project}) {
        if (!RemoveOlderOutput(file)) {
            return false;
        }
    }
    return true;
}

// The raw log reader on the log and on its observations from time zero.
LogSource openLog(SuiteComponents& components, const fs::path& log, VWaitAbstract& progress) {
    LogSource source;
    check(components.CreateRawLogReader(source.reader));
    AssertNotNull(source.reader.get());
    showProgress(progress, 0);
    check(source.reader->OpenLog(log, source.logFile));
    showProgress(progress, 5);
    check(source.reader->OpenObservations(log, suite::EpochTime{}, source.observations));
    AssertNotNull(source.logFile.get());
    AssertNotNull(source.observations.get());
    return source;
}

// The project writer opened on the project, with its observation and orbit sinks.
ProjectTarget openProject(SuiteComponents& components, const fs::path& project) {
    ProjectTarget target;
    check(components.CreateProjectWriter(target.writer));
    AssertNotNull(target.writer.get());
    check(target.writer->Open(project));
    check(target.writer->SetOption(0));
    check(target.writer->QuerySink(target.observations));
    check(target.writer->QuerySink(target.orbits));
    AssertNotNull(target.observations);
    AssertNotNull(target.orbits);
    return target;
}

// Hands the reader's epochs to the sink in their order: the first one's time as the file's start,
// then every epoch but those within kDuplicateWindow of the last one handed on; `written` gets
// those the sink took. The file information, with `antennaHeight`, follows the last epoch. False
// when the disk filled.
bool copyObservations(suite::ObservationReader& observations, suite::ObservationSink& sink,
                      float antennaHeight, const Copying& copying,
                      std::vector<suite::EpochTime>& written) {
    const ProgressSplit& split = copying.split;
    suite::ObservationFileInfo info;
    check(observations.GetFileInfo(info));
    const double t0 = info.firstEpoch().seconds();
    const double duration = info.lastEpoch().seconds() - t0;
    showProgress(copying.progress, split.base1);

    std::optional<suite::EpochTime> lastHandedOn;
    std::unique_ptr<suite::ObservationEpoch> epoch;
    while (check(observations.NextEpoch(epoch)) == suite::kOk) {
        AssertNotNull(epoch.get());
        const suite::EpochTime time = epoch->time;
        if (!lastHandedOn) {
            check(sink.SetStartTime(time));
        }
        showProgress(copying.progress,
                     duration == 0 ? split.base1
                                   : (time.seconds() - t0) / duration * split.span1 + split.base1);
        if (!copying.disk.HasRoom()) {
            return false;
        }
        if (duplicateOf(time, lastHandedOn)) {
            continue;
        }
        lastHandedOn = time;
        const suite::Result added = sink.AddEpoch(*epoch);
        if (added == suite::kTimeNotForward || added == suite::kInvalidData) {
            continue;
        }
        check(added);
        written.push_back(time);
    }
    info.setAntennaHeight(antennaHeight);
    check(sink.SetFileInfo(info));
    return true;
}

// Hands every ephemeris of the log to the orbit sink unchanged. False when the disk filled.
bool copyEphemerides(suite::LogFile& log, suite::OrbitSink& sink, const Copying& copying) {
    const ProgressSplit& split = copying.split;
    showProgress(copying.progress, split.base2);
    suite::LogStatistics statistics;
    check(log.GetStatistics(statistics));
    const std::uint32_t ephemerisCount = statistics.ephemerisCount();
    showProgress(copying.progress, split.base2);

    std::unique_ptr<suite::EphemerisEnumerator> ephemerides;
    check(log.EnumerateEphemerides(ephemerides));
    AssertNotNull(ephemerides.get());
    suite::EphemerisRecord record;
    for (std::uint32_t i = 1; check(ephemerides->Next(record)) == suite::kOk; ++i) {
        showProgress(copying.progress,
                     ephemerisCount == 0
                         ? split.base2
                         : static_cast<double>(i) / ephemerisCount * split.span2 + split.base2);
        if (!copying.disk.HasRoom()) {
            return false;
        }
        check(sink.AddEphemeris(record));
    }
    return true;
}

// What the project records of the conversion, as of `now`.
suite::ProcessingInfo processingInfo(const ObservationSettings& settings,
                                     const platform::LocalDateTime& now) {
    suite::ProcessingInfo processing;
    processing.setText(suite::ProcessingInfo::kSoftware, SoftwareText());
    processing.setText(suite::ProcessingInfo::kReceiver,
                       ReceiverText(settings.receiverName, settings.fileIdentification,
                                    settings.firstVersion, settings.secondVersion));
    processing.setText(suite::ProcessingInfo::kConversionDate, ConversionDateText(now));
    processing.setRecordingMode(settings.continuousRecording ? 2 : 1);
    processing.setInterval(settings.recordingInterval);
    processing.setAntennaHeight(settings.antennaHeight);
    return processing;
}

}  // namespace

std::string SoftwareText() {
    return fmt::format("ZEVCONV {}", "1.00");
}

std::string ReceiverText(std::string_view receiverName, std::string_view fileIdentification,
                         int firstVersion, int secondVersion) {
    return fmt::format("{}-{}-{}-{}", receiverName, fileIdentification, firstVersion,
                       secondVersion);
}

std::string ConversionDateText(const platform::LocalDateTime& t) {
    return fmt::format("CONVERSION_DATE={:04}/{:02}/{:02} {:02}:{:02}:{:02}", t.year, t.month,
                       t.day, t.hour, t.minute, t.second);
}

ObservationPass::ObservationPass(std::unique_ptr<SuiteComponents> components,
                                 platform::FreeSpaceQuery freeSpace, LocalClock clock)
    : m_components(std::move(components)),
      m_freeSpace(std::move(freeSpace)),
      m_clock(std::move(clock)) {}

Result ObservationPass::ConvertObservationsAndOrbits(const char* logPath,
                                                     const suite::ProjectPaths& paths,
                                                     VWaitAbstract* progress, int startPercent,
                                                     int endPercent) {
    try {
        if (logPath == nullptr || *logPath == '\0' || paths.stem.empty()) {
            return kEPointer;
        }
        m_epochs.clear();
        if (settings.contentFlags == 0) {
            return kOk;
        }
        AssertNotNull(progress);
        AssertNotNull(m_components.get());
        return run(platform::pathFromText(logPath), paths, *progress, startPercent, endPercent);
    } catch (...) {
        return ResultFromCurrentError();
    }
}

Result ObservationPass::run(const fs::path& log, const suite::ProjectPaths& paths,
                            VWaitAbstract& progress, int startPercent, int endPercent) {
    if (!removeOlderProject(paths)) {
        return kStgEDiskIsWriteProtected;
    }
    platform::FreeSpaceWatch disk(m_freeSpace, fs::absolute(paths.stem).parent_path());
    const LogSource source = openLog(*m_components, log, progress);
    const ProjectTarget project = openProject(*m_components, paths.project);
    const Copying copying{disk, progress, ProgressSplit(startPercent, endPercent)};
    if (!copyObservations(*source.observations, *project.observations, settings.antennaHeight,
                          copying, m_epochs) ||
        !copyEphemerides(*source.logFile, *project.orbits, copying)) {
        return kStgEMediumFull;
    }
    check(project.writer->SetProcessingInfo(processingInfo(settings, m_clock())));
    return project.writer->Commit(0);
}

}  // namespace zev::conv
