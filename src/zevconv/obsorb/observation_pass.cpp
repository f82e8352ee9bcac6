#include "zevconv/obsorb/observation_pass.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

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

Result ObservationPass::ConvertObservationsAndOrbits(const char* logPath, const char* outputPath,
                                                     VWaitAbstract* progress, int startPercent,
                                                     int endPercent) {
    try {
        if (logPath == nullptr || outputPath == nullptr || *logPath == '\0' ||
            *outputPath == '\0') {
            return kEPointer;
        }
        m_epochs.clear();
        if (settings.contentFlags == 0) {
            return kOk;
        }
        AssertNotNull(progress);
        AssertNotNull(m_components.get());
        return run(fs::path(logPath), fs::path(outputPath), *progress, startPercent, endPercent);
    } catch (...) {
        return ResultFromCurrentError();
    }
}

Result ObservationPass::run(const fs::path& log, const fs::path& output, VWaitAbstract& progress,
                            int startPercent, int endPercent) {
    const suite::ProjectPaths paths = suite::projectPathsFor(output);
    for (const fs::path& file : {paths.observations, paths.orbits, paths.project}) {
        if (!RemoveOlderOutput(file)) {
            return kStgEDiskIsWriteProtected;
        }
    }
    const fs::path watchedDisk = fs::absolute(output).parent_path();
    platform::FreeSpaceWatch disk(m_freeSpace, watchedDisk);

    std::unique_ptr<suite::RawLogReader> reader;
    check(m_components->CreateRawLogReader(reader));
    AssertNotNull(reader.get());
    showProgress(progress, 0);
    std::unique_ptr<suite::LogFile> logFile;
    check(reader->OpenLog(log, logFile));
    showProgress(progress, 5);
    std::unique_ptr<suite::ObservationReader> observations;
    check(reader->OpenObservations(log, suite::EpochTime{}, observations));

    std::unique_ptr<suite::ProjectWriter> writer;
    check(m_components->CreateProjectWriter(writer));
    AssertNotNull(writer.get());
    check(writer->Open(output));
    check(writer->SetOption(0));
    suite::ObservationSink* observationSink = nullptr;
    suite::OrbitSink* orbitSink = nullptr;
    check(writer->QuerySink(observationSink));
    check(writer->QuerySink(orbitSink));
    AssertNotNull(logFile.get());
    AssertNotNull(observations.get());
    AssertNotNull(observationSink);
    AssertNotNull(orbitSink);

    const ProgressSplit split(startPercent, endPercent);
    suite::ObservationFileInfo info;
    check(observations->GetFileInfo(info));
    const double t0 = info.firstEpoch().seconds();
    const double duration = info.lastEpoch().seconds() - t0;
    showProgress(progress, split.base1);

    std::optional<suite::EpochTime> lastHandedOn;
    std::unique_ptr<suite::ObservationEpoch> epoch;
    while (check(observations->NextEpoch(epoch)) == suite::kOk) {
        AssertNotNull(epoch.get());
        const suite::EpochTime time = epoch->time;
        if (!lastHandedOn) {
            check(observationSink->SetStartTime(time));
        }
        showProgress(progress, duration == 0
                                   ? split.base1
                                   : (time.seconds() - t0) / duration * split.span1 + split.base1);
        if (!disk.HasRoom()) {
            return kStgEMediumFull;
        }
        if (duplicateOf(time, lastHandedOn)) {
            continue;
        }
        lastHandedOn = time;
        const suite::Result added = observationSink->AddEpoch(*epoch);
        if (added == suite::kTimeNotForward || added == suite::kInvalidData) {
            continue;
        }
        check(added);
        m_epochs.push_back(time);
    }
    info.setAntennaHeight(settings.antennaHeight);
    check(observationSink->SetFileInfo(info));

    showProgress(progress, split.base2);
    suite::LogStatistics statistics;
    check(logFile->GetStatistics(statistics));
    const std::uint32_t ephemerisCount = statistics.ephemerisCount();
    showProgress(progress, split.base2);

    std::unique_ptr<suite::EphemerisEnumerator> ephemerides;
    check(logFile->EnumerateEphemerides(ephemerides));
    AssertNotNull(ephemerides.get());
    suite::EphemerisRecord record;
    for (std::uint32_t i = 1; check(ephemerides->Next(record)) == suite::kOk; ++i) {
        showProgress(progress,
                     ephemerisCount == 0
                         ? split.base2
                         : static_cast<double>(i) / ephemerisCount * split.span2 + split.base2);
        if (!disk.HasRoom()) {
            return kStgEMediumFull;
        }
        check(orbitSink->AddEphemeris(record));
    }

    suite::ProcessingInfo processing;
    processing.setText(suite::ProcessingInfo::kSoftware, SoftwareText());
    processing.setText(suite::ProcessingInfo::kReceiver,
                       ReceiverText(settings.receiverName, settings.fileIdentification,
                                    settings.firstVersion, settings.secondVersion));
    processing.setText(suite::ProcessingInfo::kConversionDate, ConversionDateText(m_clock()));
    processing.setRecordingMode(settings.continuousRecording ? 2 : 1);
    processing.setInterval(settings.recordingInterval);
    processing.setAntennaHeight(settings.antennaHeight);
    check(writer->SetProcessingInfo(processing));
    return writer->Commit(0);
}

}  // namespace zev::conv
