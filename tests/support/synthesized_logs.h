// Receiver logs for the download tests, synthesized once per test program with `zevsim log`: a
// 10-minute static log of 300 blocks with its truth, and what a receiver switched off early
// holds, the same log cut after 1 and 2 blocks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace zev::test {

struct SynthesizedLogs {
    std::filesystem::path full;  // 300 blocks
    std::filesystem::path truth;
    std::vector<std::vector<std::uint8_t>> files;  // 1 block, 2 blocks, the full log
};

const SynthesizedLogs& synthesizedLogs();

// The file as the download stores it: padded with the free memory's 0xFF to whole blocks.
std::vector<std::uint8_t> paddedToBlocks(std::vector<std::uint8_t> file);

}  // namespace zev::test
