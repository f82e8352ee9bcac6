// The file names of one project. Every file is the project's stem, the output path without its
// extension, plus an extension of its own: the project file (".GPS") and the data files it names
// (".OBS", ".ORB", ".POS", ".TAG"), and ".VMC", which the suite's project writer may leave.
#pragma once

#include <filesystem>
#include <vector>

namespace zev::suite {

struct ProjectPaths {
    std::filesystem::path stem;
    std::filesystem::path project;       // ".GPS"
    std::filesystem::path observations;  // ".OBS"
    std::filesystem::path orbits;        // ".ORB"
    std::filesystem::path positions;     // ".POS"
    std::filesystem::path tags;          // ".TAG"
    std::filesystem::path vmc;           // ".VMC", written by no converter of this system

    // All six, the data files first and the project file that names them last.
    std::vector<std::filesystem::path> files() const;
};

// The project of `output`: its drive, folder and base name; its extension plays no part.
ProjectPaths projectPathsFor(const std::filesystem::path& output);

}  // namespace zev::suite
