// Feeds arbitrary bytes as a receiver log through the scanner and both writers, in every mode,
// into a scratch folder. A bad log may give odd RINEX but never a crash, a hang, or a file
// other than the two outputs.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "rinex/conversion.h"

namespace {

namespace fs = std::filesystem;

fs::path scratchFolder() {
    static const fs::path folder = [] {
        auto dir = fs::temp_directory_path() / ("fuzz_rinex." + std::to_string(getpid()));
        fs::create_directories(dir);
        return dir;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path dir = scratchFolder();
    const fs::path log = dir / "FUZZ.ZEV";
    {
        std::ofstream out(log, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    zev::rinex::Options options;
    // The first byte picks the mode, so each mode sees every kind of log.
    const std::uint8_t mode = size > 0 ? data[0] : 0;
    options.rawOnly = (mode & 1) != 0;
    options.minimalHeader = (mode & 2) != 0;
    if ((mode & 4) != 0) {
        options.baseStation = zev::rinex::GeodeticPosition{-0.4, -0.8, 640.0};
    }
    if ((mode & 8) != 0) {
        options.version = zev::rinex::RinexVersion::V3;  // long names: renamed at the end
    }
    options.conversionTime = {2026, 1, 1, 0, 0, 0};
    zev::rinex::Progress silent;
    const auto summary = zev::rinex::convert(log, options, silent);

    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const auto& path = entry.path();
        if (path != log && path != summary.paths.observation && path != summary.paths.navigation) {
            __builtin_trap();  // a stray file: a temporary left behind or a write elsewhere
        }
        ++files;
    }
    if (files != 3) {
        __builtin_trap();
    }
    return 0;
}
