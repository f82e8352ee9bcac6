// Feeds arbitrary bytes as a receiver log to one pass of the project conversion on its own, as
// the conversion runs it once the log's header has passed its check: the observation and orbit
// pass (FUZZ_OBSERVATION_PASS) or the position and tag pass. One pass per input runs about twice
// as often as the whole conversion, and the fuzzer's coverage feedback sees that pass alone.
// The log is read from memory; the files go to a folder of the fuzzer's own, removed after each
// input. Never a crash or a hang; what a successful pass wrote reads back.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "fuzz_project.h"
#include "zevconv/driver/conversion.h"
#include "zevconv/parser/held_log_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zev::fuzz::ProjectFolder folder;
    const std::span<const std::uint8_t> bytes(data, size);
    zev::conv::LogHeader header{};
    zev::conv::HeldLogStream headerStream(bytes);
    if (zev::conv::ReadLogHeader(headerStream, header) != zev::conv::kOk) {
        return 0;
    }
    const zev::conv::ObservationSettings settings = zev::conv::ObservationSettingsFrom(header);
    zev::conv::VWaitSilent progress;
    std::vector<zev::conv::EpochTime> epochs;
#if defined(FUZZ_OBSERVATION_PASS)
    const zev::conv::Result result = zev::conv::RunObservationPass(
        settings, folder.logName(), bytes, folder.paths(), progress, 0, 100, epochs);
#else
    // Without the observation pass there are no observation epochs: a log without positions
    // then has no vertex candidates to date, which the whole conversion's fuzzer covers.
    zev::conv::PositionPassEnvironment environment;
    environment.heldLog = bytes;
    environment.freeSpace = [](const std::filesystem::path&) {
        return std::optional<std::uintmax_t>(std::uintmax_t{1} << 40);
    };
    const zev::conv::Result result =
        zev::conv::ConvertPositionsAndTags(folder.logName(), settings.contentFlags, folder.paths(),
                                           &progress, 0, 100, &epochs, environment);
#endif
    if (result >= 0 && !zev::fuzz::projectReadsBack(folder.paths())) {
        __builtin_trap();
    }
    folder.removeFiles();
    return 0;
}
