/*
 * Synthesizes the download tests' logs once per process, using a function-local static. zevsim
 * writes the full log and its truth into the process folder, and the log is read back to make the
 * list of files: its first 400 bytes, its first 900 bytes, and the whole log. paddedToBlocks
 * rounds a file up to whole link blocks.
 */
#include "synthesized_logs.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "format/link_protocol.h"
#include "test_support.h"

namespace zev::test {

const SynthesizedLogs& synthesizedLogs() {
    // The static is built on the first call only. If zevsim fails the lambda throws, the static
    // stays unbuilt, and the next call tries again.
    static const SynthesizedLogs logs = [] {
        const auto dir = processDir() / "download-logs";
        std::filesystem::create_directories(dir);
        SynthesizedLogs made{dir / "SITE.ZEV", dir / "SITE.json", {}};
        const std::string command = shellQuoted(binDir() / "zevsim") +
                                    " log --duration 595 --seed 31 --scenario site --truth " +
                                    shellQuoted(made.truth) + " " + shellQuoted(made.full) +
                                    " >/dev/null";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("failed: " + command);
        }
        const auto full = readBytes(made.full);
        for (const std::size_t size : {std::size_t{400}, std::size_t{900}}) {
            made.files.emplace_back(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
        }
        made.files.push_back(full);
        return made;
    }();
    return logs;
}

std::vector<std::uint8_t> paddedToBlocks(std::vector<std::uint8_t> file) {
    // This is ceiling division: one byte past a whole block adds a block. An empty file gives zero
    // blocks and stays empty.
    const std::size_t blocks = (file.size() + link::kBlockDataSize - 1) / link::kBlockDataSize;
    file.resize(blocks * link::kBlockDataSize, link::kFreeBlock);
    return file;
}

}  // namespace zev::test
