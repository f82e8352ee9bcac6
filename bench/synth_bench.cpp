// The log synthesizer writing one hour of 1 s epochs (up to 12 satellites) into a stream that
// discards the bytes: the cost of the physics and the block encoding alone.
#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>

#include "sim/synth/log_synth.h"

namespace {

class DiscardBuffer : public std::streambuf {
  protected:
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
    int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
};

void BM_SynthesizeHour(benchmark::State& state) {
    zev::sim::LogOptions options;
    options.duration = 3600;
    options.motion = zev::sim::Motion::Drive;
    DiscardBuffer discard;
    std::ostream out(&discard);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        bytes += zev::sim::synthesizeLog(options, out).bytes;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["epochs/s"] = benchmark::Counter(
        3600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SynthesizeHour)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
