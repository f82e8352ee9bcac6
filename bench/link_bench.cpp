// Block reads against the simulated receiver (bin/zevsim, a separate process) paced at
// 115 200 baud. Real time per block is set against the protocol's own floor: the line time
// of the 538 bytes of one block exchange (frame 4, echo 3, acknowledgement 1, block 528,
// checksum 2, 10 bits a byte) plus the pauses after the 5 bytes sent (1 ms each) and after
// the acknowledgement (3 ms). CPU time is this process's only, so it is the link's share.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "util/link/link.h"
#include "util/link/session.h"
#include "util/serial/device_name.h"

extern char** environ;

namespace {

using namespace zev;

constexpr double kBaud = 115200;
constexpr double kBytesPerBlockExchange = 4 + 3 + 1 + 528 + 2;
constexpr double kPausesMs = 4 * 1 + 1 + 3;
constexpr double kProtocolFloorMs = kBytesPerBlockExchange * 10 / kBaud * 1000 + kPausesMs;
constexpr int kFileBlocks = 400;

std::string g_device;

class QuietReporter : public link::LinkReporter {
  public:
    void showError(std::string_view message) override {
        std::fprintf(stderr, "link: %.*s\n", static_cast<int>(message.size()), message.data());
    }
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Reads the blocks of the simulator's file one after another, as a download does.
void blockReads(benchmark::State& state, bool pumpQtEvents) {
    QuietReporter reporter;
    auto port = serial::makeSystemPort();
    link::EventPump pump;
    if (pumpQtEvents) {
        pump = [] { QCoreApplication::processEvents(); };
    }
    link::Session session(*port, link::clockTicks(), pump, reporter);
    link::Link& link = session.link();
    session.begin(g_device);
    if (!session.connect()) {
        state.SkipWithError("no connection to the simulator");
        return;
    }
    std::uint16_t block = link::kFirstStorageBlock;
    int retries = 0;
    const double cpuStart = cpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    for (auto _ : state) {
        session.untilDone([&] { return link.ReadBlock(block); },
                          {.onFailedAttempt = [&] { ++retries; }});
        block = block + 1 < link::kFirstStorageBlock + kFileBlocks ? block + 1
                                                                   : link::kFirstStorageBlock;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double msPerBlock = wall * 1000 / static_cast<double>(state.iterations());
    state.counters["floor_ms"] = kProtocolFloorMs;
    state.counters["over_floor_pct"] = (msPerBlock / kProtocolFloorMs - 1) * 100;
    state.counters["cpu_pct"] = (cpuSeconds() - cpuStart) / wall * 100;
    state.counters["retries"] = retries;
    link.endConnection(false);
}

BENCHMARK_CAPTURE(blockReads, no_event_loop, false)
    ->Iterations(300)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blockReads, qt_event_loop, true)
    ->Iterations(300)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Starts `zevsim receiver` with one file of kFileBlocks blocks; returns its pid.
pid_t startSimulator(const std::filesystem::path& logFile, FILE*& output) {
    std::vector<char> content(kFileBlocks * 527);
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(i * 31);
    }
    std::ofstream(logFile, std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
    const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zevsim";
    std::vector<std::string> arguments{program.string(), "receiver", logFile.string()};
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int ends[2];
    if (pipe(ends) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    output = fdopen(ends[0], "r");
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    const auto file = std::filesystem::temp_directory_path() / "link_bench.ZEV";
    FILE* output = nullptr;
    const pid_t simulator = startSimulator(file, output);
    char line[256] = {};
    if (simulator <= 0 || output == nullptr || std::fgets(line, sizeof line, output) == nullptr) {
        std::fprintf(stderr, "cannot start zevsim receiver\n");
        return 1;
    }
    g_device = line;
    g_device.erase(g_device.find_last_not_of('\n') + 1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kill(simulator, SIGTERM);
    waitpid(simulator, nullptr, 0);
    std::fclose(output);
    std::filesystem::remove(file);
    return 0;
}
