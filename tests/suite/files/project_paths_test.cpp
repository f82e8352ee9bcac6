#include "suite/files/project_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zev::suite {
namespace {

namespace fs = std::filesystem;

// Only the output's last extension goes; every file is the stem plus its own extension.
TEST(ProjectPaths, EveryFileIsTheStemOfTheOutputWithItsExtension) {
    struct Case {
        fs::path output;
        fs::path stem;
    };
    const Case cases[] = {
        {"dir/site1.ZEV", "dir/site1"},
        {"dir/site1", "dir/site1"},
        {"dir/site.2026.ZEV", "dir/site.2026"},
        {"dir/.ZEV", "dir/.ZEV"},  // a hidden name has no extension
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.string());
        const ProjectPaths paths = projectPathsFor(c.output);
        EXPECT_EQ(paths.stem, c.stem);
        // The data files first, the project file that names them last.
        std::vector<std::string> files;
        for (const fs::path& file : paths.files()) {
            files.push_back(file.string());
        }
        const std::string stem = c.stem.string();
        EXPECT_EQ(files, (std::vector{stem + ".OBS", stem + ".ORB", stem + ".POS", stem + ".TAG",
                                      stem + ".VMC", stem + ".GPS"}));
    }
}

}  // namespace
}  // namespace zev::suite
