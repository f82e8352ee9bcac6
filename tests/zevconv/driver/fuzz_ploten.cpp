// Feeds arbitrary bytes as a receiver log through the whole project conversion: the header check,
// the observation and orbit pass, the position and tag pass and the project file. The log is
// read from memory; the project goes to files in a folder of the fuzzer's own (in /dev/shm where
// it exists), removed after each input. A bad log may be refused or give an odd project, but
// never a crash or a hang; a failed conversion leaves no file, and a successful one leaves a
// project file, and position and tag files that read back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "suite/files/data_file.h"
#include "suite/files/gps_point.h"
#include "suite/files/project_file.h"
#include "suite/tags/tag_file.h"
#include "zevconv/driver/conversion.h"

namespace {

namespace fs = std::filesystem;

// The fuzzer's own folder for the projects, removed when the fuzzer ends normally (a crash
// leaves the last input's project there).
struct OutputFolder {
    OutputFolder() {
        const fs::path shm = "/dev/shm";
        std::error_code error;
        const fs::path base = fs::is_directory(shm, error) ? shm : fs::temp_directory_path();
        path = base / ("fuzz_ploten-" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~OutputFolder() {
        std::error_code error;
        fs::remove_all(path, error);
    }
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    fs::path path;
};

zev::conv::ConversionEnvironment fuzzEnvironment() {
    zev::conv::ConversionEnvironment environment;
    environment.createProgress = [](std::string_view) {
        return std::make_unique<zev::conv::VWaitSilent>();
    };
    environment.clock = [] { return zev::platform::LocalDateTime{2026, 1, 1, 0, 0, 0}; };
    // A disk with room: the fuzzer's own is not what is tested.
    environment.positionPass.freeSpace = [](const fs::path&) {
        return std::optional<std::uintmax_t>(std::uintmax_t{1} << 40);
    };
    return environment;
}

bool readsBack(const zev::suite::ProjectPaths& paths) {
    zev::suite::TGerantFichierProjet project(paths.project);
    if (!project.Load()) {
        return false;
    }
    std::error_code error;
    if (fs::exists(paths.positions, error)) {
        const zev::suite::TGerantFichierOut positions(
            paths.positions, zev::suite::kPositionsFileType, std::ios::in | std::ios::binary);
        const std::uintmax_t records =
            (fs::file_size(paths.positions) - zev::suite::kHeaderAreaSize) /
            zev::suite::kGpsPointSize;
        if (!positions.good() || positions.dataHeader().recordCount != records) {
            return false;
        }
    }
    if (fs::exists(paths.tags, error)) {
        try {
            zev::suite::ReadTagFile(paths.tags);
        } catch (const zev::suite::TagFileError&) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const OutputFolder folder;
    static zev::conv::ConversionEnvironment environment = fuzzEnvironment();
    const fs::path log = folder.path / "FUZZ.ZEV";
    const zev::suite::ProjectPaths paths = zev::suite::projectPathsFor(log);

    environment.heldLog = std::span(data, size);
    const zev::conv::Result result =
        zev::conv::ConvertLog(log.string().c_str(), log.string().c_str(), environment);
    std::size_t left = 0;
    for (const fs::path& file : paths.files()) {
        std::error_code error;
        left += fs::exists(file, error) ? 1 : 0;
    }
    if (result < 0 ? left != 0 : !readsBack(paths)) {
        __builtin_trap();
    }
    for (const fs::path& file : paths.files()) {
        std::error_code error;
        fs::remove(file, error);
    }
    return 0;
}
