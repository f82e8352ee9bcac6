/*
 * Implements the project writer as one object that is also its own observation and orbit sink.
 * Open creates the .OBS and .ORB containers and saves a first project file naming them. AddEpoch
 * and AddEphemeris append counted records. Commit writes the observation header fields, rewrites
 * both data headers, closes the files and saves the project again with any processing information.
 * Sinks are handed out and Commit proceeds only once Open has set up the project file.
 */
#include "suite/project/project_writer.h"

#include <cmath>
#include <optional>

#include "suite/files/data_file.h"
#include "suite/files/project_file.h"
#include "suite/files/project_paths.h"
#include "suite/project/data_records.h"

namespace zev::suite {
namespace {

constexpr std::string_view kSoftwareKey = "SOFTWARE=";
constexpr std::string_view kReceiverKey = "RECEIVER=";
constexpr int kMaxPrn = 32;

// An epoch is refused if its time of week lies outside [0, 604800) seconds (NaN included, since
// the comparison then fails), if it has more satellites than the one-byte count holds, or if any
// satellite has a PRN outside 1..32 or a non-finite C1 or L1.
bool usable(const ObservationEpoch& epoch) {
    const double tow = epoch.time.timeOfWeek;
    if (!(tow >= 0 && tow < 604800.0) || epoch.satellites.size() > obs::kMaxSatellites) {
        return false;
    }
    for (const SatelliteObservation& s : epoch.satellites) {
        if (s.prn < 1 || s.prn > kMaxPrn || !std::isfinite(s.pseudorange) ||
            !std::isfinite(s.carrierPhase)) {
            return false;
        }
    }
    return true;
}

class SuiteProjectWriter final : public ProjectWriter, ObservationSink, OrbitSink {
  public:
    Result Open(const std::filesystem::path& output) override {
        return guarded([&] { return open(output); });
    }

    // Only option 0 is accepted, and it changes nothing.
    Result SetOption(std::uint32_t option) override { return option == 0 ? kOk : kInvalidArgument; }

    Result QuerySink(ObservationSink*& sink) override {
        sink = m_project ? this : nullptr;
        return m_project ? kOk : kEFail;
    }

    Result QuerySink(OrbitSink*& sink) override {
        sink = m_project ? this : nullptr;
        return m_project ? kOk : kEFail;
    }

    Result SetProcessingInfo(const ProcessingInfo& info) override {
        m_processing = info;
        return kOk;
    }

    Result Commit(std::uint32_t flags) override {
        return guarded([&] { return commit(flags); });
    }

  private:
    Result open(const std::filesystem::path& output) {
        // Once a project is set up, a second Open on the same writer fails instead of replacing
        // files already being written.
        if (m_project) {
            return kEFail;
        }
        m_paths = projectPathsFor(output);
        m_observations.emplace(m_paths.observations, kObservationsFileType, std::ios::out);
        m_orbits.emplace(m_paths.orbits, kOrbitsFileType, std::ios::out);
        // Both containers are checked before the project file is made, so a failure here leaves
        // m_project unset and a later Open may try again.
        if (!m_observations->good() || !m_orbits->good()) {
            return kStgEAccessDenied;
        }
        m_project.emplace(m_paths.project);
        m_project->SetObservationFile(m_paths.observations.string());
        m_project->SetOrbitFile(m_paths.orbits.string());
        return m_project->Save() ? kOk : kStgEAccessDenied;
    }

    Result commit(std::uint32_t flags) {
        if (flags != 0) {
            return kInvalidArgument;
        }
        if (!m_project) {
            return kEFail;
        }
        // The header fields gathered by SetStartTime and SetFileInfo go into the observation
        // data-header image, and then both data headers are rewritten. The files are closed even
        // when rewriting failed, and a failure of either the rewrite or the streams gives
        // kStgEWriteFault.
        m_header.write(m_observations->DataHeaderImage());
        const bool written = m_observations->RewriteDataHeader() && m_orbits->RewriteDataHeader();
        m_observations->close();
        m_orbits->close();
        if (!written || m_observations->fail() || m_orbits->fail()) {
            return kStgEWriteFault;
        }
        // Processing information reaches the project file only here, so SetProcessingInfo may come
        // at any point before Commit; the last call wins.
        if (m_processing) {
            recordProcessing(*m_processing);
        }
        return m_project->Save() ? kOk : kStgEAccessDenied;
    }

    Result SetStartTime(EpochTime start) override {
        m_header.start = start;
        return kOk;
    }

    Result AddEpoch(const ObservationEpoch& epoch) override {
        return guarded([&] { return addEpoch(epoch); });
    }

    Result addEpoch(const ObservationEpoch& epoch) {
        if (!usable(epoch)) {
            return kInvalidData;
        }
        // Times must strictly increase: an epoch at or before the last accepted one is refused. A
        // refused or unwritten epoch leaves m_lastAdded as it was.
        if (m_lastAdded && epoch.time.seconds() <= m_lastAdded->seconds()) {
            return kTimeNotForward;
        }
        if (!m_observations->AppendCountedRecord(epochRecord(epoch))) {
            return kStgEWriteFault;
        }
        m_lastAdded = epoch.time;
        return kOk;
    }

    Result SetFileInfo(const ObservationFileInfo& info) override {
        m_header.firstEpoch = info.firstEpoch();
        m_header.lastEpoch = info.lastEpoch();
        m_header.antennaHeight = info.antennaHeight();
        return kOk;
    }

    Result AddEphemeris(const EphemerisRecord& record) override {
        return guarded(
            [&] { return m_orbits->AppendCountedRecord(record.bytes()) ? kOk : kStgEWriteFault; });
    }

    void recordProcessing(const ProcessingInfo& info) {
        const std::string_view section = kProjectSection;
        m_project->SetKeyLine(kSoftwareKey, info.text(ProcessingInfo::kSoftware), section);
        m_project->SetKeyLine(kReceiverKey, info.text(ProcessingInfo::kReceiver), section);
        // The conversion date is added as a plain line, not as a key line like software and
        // receiver.
        m_project->AddLine(info.text(ProcessingInfo::kConversionDate), section);
        m_project->SetObservationLevel(static_cast<int>(info.recordingMode()));
        m_project->SetInterval(info.interval());
        m_project->SetAntennaHeight(info.antennaHeight());
    }

    ProjectPaths m_paths;
    std::optional<TGerantFichierProjet> m_project;  // set once open
    std::optional<TGerantFichierOut> m_observations;
    std::optional<TGerantFichierOut> m_orbits;
    ObservationHeader m_header;
    std::optional<EpochTime> m_lastAdded;
    std::optional<ProcessingInfo> m_processing;
};

}  // namespace

std::unique_ptr<ProjectWriter> CreateProjectWriter() {
    return std::make_unique<SuiteProjectWriter>();
}

}  // namespace zev::suite
