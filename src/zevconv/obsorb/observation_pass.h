// The observation and orbit pass: the suite's raw log reader delivers the log's epochs and
// ephemerides, the suite's project writer stores them in the project's ".OBS" and ".ORB" files.
// The pass orders the calls, drops epochs within 0.0005 s of the last one handed on, keeps the
// list of written epochs for the position pass, watches the output disk and shows progress.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/free_space.h"
#include "platform/local_time.h"
#include "suite/components/components.h"
#include "suite/files/project_paths.h"
#include "zevconv/errors/errors.h"
#include "zevconv/progress/wait.h"

namespace zev::conv {

// Creates the suite's components; the pass releases them when it ends.
class SuiteComponents {
  public:
    virtual ~SuiteComponents() = default;
    virtual suite::Result CreateRawLogReader(std::unique_ptr<suite::RawLogReader>& reader) = 0;
    virtual suite::Result CreateProjectWriter(std::unique_ptr<suite::ProjectWriter>& writer) = 0;
};

using LocalClock = std::function<platform::LocalDateTime()>;

// The project's texts, shared with the driver when it writes them itself.
std::string SoftwareText();  // "ZEVCONV 1.00"
std::string ReceiverText(std::string_view receiverName, std::string_view fileIdentification,
                         int firstVersion, int secondVersion);
std::string ConversionDateText(
    const platform::LocalDateTime& now);  // "CONVERSION_DATE=yyyy/mm/dd hh:mm:ss"

// What the driver copies from the receiver identification block.
struct ObservationSettings {
    std::string receiverName;        // 10 characters
    float recordingInterval = 1.0f;  // [s]
    float antennaHeight = 0.0f;      // [m]
    std::uint8_t contentFlags = 0;
    bool continuousRecording = true;
    std::string fileIdentification;  // 8 characters
    std::uint8_t firstVersion = 0;
    std::uint8_t secondVersion = 0;
};

// Epochs closer than this to the last one handed on, in the same week, are dropped [s].
inline constexpr double kDuplicateWindow = 0.0005;

class ObservationPass {
  public:
    // The real disk and clock unless others are given.
    explicit ObservationPass(std::unique_ptr<SuiteComponents> components,
                             platform::FreeSpaceQuery freeSpace = platform::FreeSpaceOf,
                             LocalClock clock = platform::localNow);

    ObservationSettings settings;

    // Converts the log's observations and orbits into the project of `paths` (its ".GPS", ".OBS"
    // and ".ORB" files), progress running from `startPercent` to `endPercent`. Returns the
    // commit's result, 0 when the content flags are 0, or an error: 0x80004003 for a missing
    // log path or an empty stem, 0x80030013 when an existing output cannot be deleted, 0x80030070
    // when the output disk is full, else the failing component's code.
    Result ConvertObservationsAndOrbits(const char* logPath, const suite::ProjectPaths& paths,
                                        VWaitAbstract* progress, int startPercent, int endPercent);

    // The epochs written to the observation file, in the order written.
    const std::vector<suite::EpochTime>& epochs() const { return m_epochs; }

  private:
    Result run(const std::filesystem::path& log, const suite::ProjectPaths& paths,
               VWaitAbstract& progress, int startPercent, int endPercent);

    std::unique_ptr<SuiteComponents> m_components;
    platform::FreeSpaceQuery m_freeSpace;
    LocalClock m_clock;
    std::vector<suite::EpochTime> m_epochs;
};

}  // namespace zev::conv
