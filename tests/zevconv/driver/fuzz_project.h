// What the project conversion's fuzz targets share: a folder of their own for the outputs, and the
// checks that a finished project's files read back.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "suite/files/data_file.h"
#include "suite/files/gps_point.h"
#include "suite/files/project_file.h"
#include "suite/files/project_paths.h"
#include "suite/tags/tag_file.h"

namespace zev::fuzz {

// The fuzzer's own folder (in /dev/shm where it exists), removed when the fuzzer ends normally:
// a crash leaves the last input's project there.
class ProjectFolder {
  public:
    ProjectFolder() {
        namespace fs = std::filesystem;
        const fs::path shm = "/dev/shm";
        std::error_code error;
        const fs::path base = fs::is_directory(shm, error) ? shm : fs::temp_directory_path();
        m_path = base / ("zev-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(m_path);
        m_log = (m_path / "FUZZ.ZEV").string();
        m_paths = suite::projectPathsFor(m_log);
        m_files = m_paths.files();
    }
    ~ProjectFolder() {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    ProjectFolder(const ProjectFolder&) = delete;
    ProjectFolder& operator=(const ProjectFolder&) = delete;

    // The log's name; the project's files take its stem.
    const char* logName() const { return m_log.c_str(); }
    const suite::ProjectPaths& paths() const { return m_paths; }

    // How many of the project's files exist.
    std::size_t filesLeft() const {
        std::size_t left = 0;
        for (const std::filesystem::path& file : m_files) {
            std::error_code error;
            left += std::filesystem::exists(file, error) ? 1 : 0;
        }
        return left;
    }
    void removeFiles() const {
        for (const std::filesystem::path& file : m_files) {
            std::error_code error;
            std::filesystem::remove(file, error);
        }
    }

  private:
    std::filesystem::path m_path;
    std::string m_log;
    suite::ProjectPaths m_paths;
    std::vector<std::filesystem::path> m_files;
};

// Whether the project file loads and the position and tag files, where written, read back
// whole.
inline bool projectReadsBack(const suite::ProjectPaths& paths) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::exists(paths.project, error) && !suite::TGerantFichierProjet(paths.project).Load()) {
        return false;
    }
    if (fs::exists(paths.positions, error)) {
        const suite::TGerantFichierOut positions(paths.positions, suite::kPositionsFileType,
                                                 std::ios::in | std::ios::binary);
        const std::uintmax_t records =
            (fs::file_size(paths.positions) - suite::kHeaderAreaSize) / suite::kGpsPointSize;
        if (!positions.good() || positions.dataHeader().recordCount != records) {
            return false;
        }
    }
    if (fs::exists(paths.tags, error)) {
        try {
            suite::ReadTagFile(paths.tags);
        } catch (const suite::TagFileError&) {
            return false;
        }
    }
    return true;
}

}  // namespace zev::fuzz
