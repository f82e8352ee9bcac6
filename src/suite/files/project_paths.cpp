/*
 * Derives every file name of a project from one output path by dropping the path's extension and
 * appending each file's own fixed extension; files() lists them with the project file last.
 */
#include "suite/files/project_paths.h"

namespace zev::suite {

namespace fs = std::filesystem;

std::vector<fs::path> ProjectPaths::files() const {
    return {observations, orbits, positions, tags, vmc, project};
}

ProjectPaths projectPathsFor(const fs::path& output) {
    const fs::path stem = fs::path(output).replace_extension();
    const auto withExtension = [&stem](const char* extension) {
        fs::path file = stem;
        // Appending with += extends the file name instead of adding a path element, so stem
        // "D:/jobs/site" gives "D:/jobs/site.GPS".
        file += extension;
        return file;
    };
    return {.stem = stem,
            .project = withExtension(".GPS"),
            .observations = withExtension(".OBS"),
            .orbits = withExtension(".ORB"),
            .positions = withExtension(".POS"),
            .tags = withExtension(".TAG"),
            .vmc = withExtension(".VMC")};
}

}  // namespace zev::suite
