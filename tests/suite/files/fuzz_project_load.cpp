// Loads arbitrary bytes as a project file, saves it and loads it again: no crash, and the
// lines that were kept survive the round trip.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "suite/files/project_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto path = std::filesystem::temp_directory_path() /
                             ("fuzz_project_load_" + std::to_string(getpid()) + ".GPS");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    zev::suite::TGerantFichierProjet project(path);
    project.Load();
    if (!project.Save()) {
        return 0;
    }
    zev::suite::TGerantFichierProjet reloaded(path);
    reloaded.Load();
    if (reloaded.projectLines() != project.projectLines() ||
        reloaded.sessionLines() != project.sessionLines()) {
        std::abort();
    }
    return 0;
}
