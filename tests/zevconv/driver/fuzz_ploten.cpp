// Feeds arbitrary bytes as a receiver log through the whole project conversion: the header check,
// the observation and orbit pass, the position and tag pass and the project file. The log is
// read from memory; the project goes to files in a folder of the fuzzer's own, removed after each
// input. A bad log may be refused or give an odd project, but never a crash or a hang; a failed
// conversion leaves no file, and a successful one leaves a project file, and position and tag
// files that read back.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "fuzz_project.h"
#include "zevconv/driver/conversion.h"

namespace {

zev::conv::ConversionEnvironment fuzzEnvironment() {
    zev::conv::ConversionEnvironment environment;
    environment.createProgress = [](std::string_view) {
        return std::make_unique<zev::conv::VWaitSilent>();
    };
    environment.clock = [] { return zev::platform::LocalDateTime{2026, 1, 1, 0, 0, 0}; };
    // A disk with room: the fuzzer's own is not what is tested.
    environment.positionPass.freeSpace = [](const std::filesystem::path&) {
        return std::optional<std::uintmax_t>(std::uintmax_t{1} << 40);
    };
    return environment;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zev::fuzz::ProjectFolder folder;
    static zev::conv::ConversionEnvironment environment = fuzzEnvironment();
    const char* log = folder.logName();

    environment.heldLog = std::span(data, size);
    const zev::conv::Result result = zev::conv::ConvertLog(log, log, environment);
    const bool sound = result < 0 ? folder.filesLeft() == 0
                                  : std::filesystem::exists(folder.paths().project) &&
                                        zev::fuzz::projectReadsBack(folder.paths());
    if (!sound) {
        __builtin_trap();
    }
    folder.removeFiles();
    return 0;
}
