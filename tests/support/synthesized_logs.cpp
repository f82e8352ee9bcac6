#include "synthesized_logs.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "format/link_protocol.h"
#include "test_support.h"

namespace zev::test {

namespace {

// CTest runs the cases of one program as processes side by side: each process makes its own
// logs, so none reads a log that another one is writing.
struct ProcessFolder {
    std::filesystem::path path =
        binaryDir() / "test-tmp" / "download-logs" / std::to_string(::getpid());
    ProcessFolder() {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ProcessFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const SynthesizedLogs& synthesizedLogs() {
    static const ProcessFolder folder;
    static const SynthesizedLogs logs = [] {
        const auto& dir = folder.path;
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
    const std::size_t blocks = (file.size() + link::kBlockDataSize - 1) / link::kBlockDataSize;
    file.resize(blocks * link::kBlockDataSize, link::kFreeBlock);
    return file;
}

}  // namespace zev::test
