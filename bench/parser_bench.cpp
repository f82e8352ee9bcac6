// The converter's log parser against plainly reading the same file from the page cache.
// The input is a sample log repeated to at least 100 MiB (ZEV_BENCH_LOG names another source
// log; default examples/KINEM01.ZEV).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "zevconv/parser/log_parser.h"

namespace {

constexpr std::uintmax_t kMinimumSize = 100u << 20;

const std::filesystem::path& benchLog() {
    static const std::filesystem::path path = [] {
        const char* named = std::getenv("ZEV_BENCH_LOG");
        const std::filesystem::path source = named ? named : ZEV_SOURCE_DIR "/examples/KINEM01.ZEV";
        std::ifstream in(source, std::ios::binary);
        if (!in) {
            throw std::runtime_error("cannot read " + source.string());
        }
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
        const auto target = std::filesystem::temp_directory_path() / "zev-parser-bench.ZEV";
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        for (std::uintmax_t written = 0; written < kMinimumSize; written += bytes.size()) {
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        return target;
    }();
    return path;
}

void BM_ReadFile(benchmark::State& state) {
    std::vector<char> chunk(1 << 20);
    for (auto _ : state) {
        std::ifstream in(benchLog(), std::ios::binary);
        std::uint64_t sum = 0;
        while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) ||
               in.gcount() > 0) {
            sum += static_cast<unsigned char>(chunk[static_cast<std::size_t>(in.gcount()) - 1]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(benchLog())));
}

void BM_ParseLog(benchmark::State& state) {
    std::uint64_t blocks = 0;
    for (auto _ : state) {
        std::ifstream in(benchLog(), std::ios::binary);
        zev::conv::VLogParserZEV parser(in, 0);
        blocks = 0;
        while (auto data = parser.NextData()) {
            ++blocks;
        }
        benchmark::DoNotOptimize(blocks);
    }
    state.counters["decoded_blocks"] = static_cast<double>(blocks);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(benchLog())));
}

BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ParseLog)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
