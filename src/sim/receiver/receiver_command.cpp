// `zevsim receiver`: plays the receiver on a pseudo-terminal until interrupted.
#include <fmt/format.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>

#include "sim/command.h"
#include "sim/receiver/receiver.h"

namespace zev::sim {

namespace {

// The stop flag that serve polls. It lives at namespace scope because the C signal handler gets no
// context and can reach nothing else.
std::atomic<bool> g_stopRequested{false};

// Has C linkage, as std::signal expects. It only raises the flag, so serve returns normally and
// the receiver is destroyed in order instead of the process ending abruptly.
extern "C" void requestStop(int) {
    g_stopRequested = true;
}

// Command-line values held in plainer types than ReceiverOptions (an unsigned firmware byte, a
// millisecond count, two flags, the loader settings). runReceiver folds them into options before
// the receiver is built.
struct ReceiverArguments {
    ReceiverOptions options;
    std::vector<std::filesystem::path> files;
    // The default comes from ReceiverOptions, so the default shown by capture_default_str is the
    // receiver's own.
    unsigned firmwareVersion = ReceiverOptions{}.firmwareVersion;
    // runReceiver always copies this into faults.delay, so this default, not FaultOptions', is the
    // one that takes effect.
    unsigned delayMs = 400;
    bool noPacing = false;
    bool loaderMode = false;
    LoaderOptions loader;
};

// Builds the receiver, which opens the pseudo-terminal and reads the parameter file. It then loads
// the files in command-line order so they become files 0, 1, and so on, installs the handlers,
// prints the device and serves until a signal.
int runReceiver(ReceiverArguments& arguments) {
    ReceiverOptions& options = arguments.options;
    // The option's 0..255 range check keeps this narrowing cast lossless.
    options.firmwareVersion = static_cast<std::uint8_t>(arguments.firmwareVersion);
    options.faults.delay = std::chrono::milliseconds(arguments.delayMs);
    if (arguments.noPacing) {
        // A baud rate of 0 switches pacing off, so --no-pacing overrides any --baud given with it.
        options.baudRate = 0;
    }
    if (arguments.loaderMode) {
        // Without --loader, options.loader stays empty and the receiver serves the link. The
        // loader's own options cannot appear alone, because each needs --loader.
        options.loader = arguments.loader;
    }
    SimulatedReceiver receiver(options);
    for (const auto& path : arguments.files) {
        // Opened in binary mode, and read whole through istreambuf_iterator, so every byte,
        // including whitespace and line ends, reaches the memory unchanged.
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            throw std::runtime_error("cannot read " + path.string());
        }
        const std::vector<std::uint8_t> content{std::istreambuf_iterator<char>(in), {}};
        // Throws when the memory or the file numbers run out. The callback turns that into a
        // message and status 1.
        receiver.loadFile(content);
    }
    // Handlers are installed only after loading, so an interrupt while loading still ends the
    // process by the default action.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    std::signal(SIGHUP, requestStop);
    // The device path is the first output line and is flushed at once, so a script reading the
    // pipe can open the device before serve blocks.
    fmt::print("{}\n", receiver.devicePath());
    std::fflush(stdout);
    receiver.serve(g_stopRequested);
    return 0;
}

// Each option needs the --loader flag, so CLI11 rejects it when given without that flag.
void addLoaderOptions(CLI::App& command, ReceiverArguments& arguments) {
    LoaderOptions& loader = arguments.loader;
    auto* mode = command.add_flag(
        "--loader", arguments.loaderMode,
        "Play the ZEV-A serial loader instead of the link: announce \"ZEV-A\" every 300 ms "
        "until the utility answers, then take the firmware update's commands");
    command
        .add_option("--flash", loader.flashFile,
                    "Loader: write the program memory (15 360 bytes, per word the high byte "
                    "first, as in the image files) to this file whenever the utility quits")
        ->needs(mode);
    command
        .add_option("--noisy-announcements", loader.noisyAnnouncements,
                    "Loader: so many announcements from the start carry a noise byte")
        ->needs(mode);
    command
        .add_option("--wrong-reply-at", loader.wrongReplyAt,
                    "Loader: the command with this number (the attention byte is 1) gets a "
                    "wrong reply")
        ->needs(mode);
    // A function option assigns corruptedByte only when the option is given. The range check keeps
    // the address inside the loader memory, 0 to kMemorySize - 1.
    command
        .add_option_function<std::size_t>(
            "--corrupt-byte", [&loader](std::size_t address) { loader.corruptedByte = address; },
            "Loader: the memory byte at this address programs with its lowest bit flipped")
        ->needs(mode)
        ->check(CLI::Range(std::size_t{0}, loader::kMemorySize - 1));
}

}  // namespace

// The arguments sit in a shared_ptr captured by the callback, so the variables CLI11 writes during
// later parsing outlive this function. `status` is taken by reference and must outlive parsing
// too.
void addReceiverCommand(CLI::App& app, int& status) {
    auto arguments = std::make_shared<ReceiverArguments>();
    ReceiverOptions& options = arguments->options;
    FaultOptions& faults = options.faults;
    CLI::App* command = app.add_subcommand(
        "receiver",
        "Play a ZEV receiver on a pseudo-terminal: print the device to open on its first line, "
        "then answer the utility's link commands until interrupted (Ctrl-C).");
    // ExistingFile rejects missing paths at parse time. runReceiver still checks that each file
    // opens.
    command
        ->add_option("files", arguments->files,
                     "Log files (.ZEV) loaded into the memory as files 0, 1, ... in 527-byte "
                     "blocks from block 128")
        ->check(CLI::ExistingFile);
    // The range matches the 16-bit memorySize field.
    command
        ->add_option("--memory-blocks", options.memorySize,
                     "Memory size N in 528-byte blocks, reported in the status reply")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    command
        ->add_option("--firmware-version", arguments->firmwareVersion,
                     "Firmware version byte (version x 100); below 200 the utility switches "
                     "to RTS/CTS")
        ->capture_default_str()
        ->check(CLI::Range(0, 255));
    command->add_option("--parameters", options.parameterFile,
                        "Parameter record file (528 bytes): read at start when present, written "
                        "whenever the utility commits a new record");
    command->add_option("--log", options.logFile, "Append every frame received, one a line");
    command->add_option("--baud", options.baudRate, "Line speed that paces the output")
        ->capture_default_str()
        ->check(CLI::Range(300, 4000000));
    command->add_flag("--no-pacing", arguments->noPacing,
                      "Send as fast as the pseudo-terminal takes");
    command->add_option("--seed", faults.seed, "Seed of the fault generator")
        ->capture_default_str();
    command
        ->add_option("--flip-rate", faults.flipRate,
                     "Probability per data byte (either direction) of a corrupted byte")
        ->check(CLI::Range(0.0, 1.0));
    command
        ->add_option("--drop-rate", faults.dropRate,
                     "Probability per data byte sent of a byte left out")
        ->check(CLI::Range(0.0, 1.0));
    command
        ->add_option("--wrong-echo-rate", faults.wrongEchoRate,
                     "Probability per frame of a wrong echo")
        ->check(CLI::Range(0.0, 1.0));
    command->add_option("--delay-rate", faults.delayRate, "Probability per frame of a late answer")
        ->check(CLI::Range(0.0, 1.0));
    command->add_option("--delay-ms", arguments->delayMs, "Lateness of a late answer")
        ->capture_default_str();
    command
        ->add_option("--silence-rate", faults.silenceRate,
                     "Probability per frame of no echo and no answer")
        ->check(CLI::Range(0.0, 1.0));
    command
        ->add_option("--fault-limit", faults.limit,
                     "Inject at most this many faults in all (0: no limit)")
        ->capture_default_str();
    command
        ->add_option("--not-ready", faults.notReadyReplies,
                     "Answer the first status requests with \"not ready\"")
        ->capture_default_str();
    command
        ->add_option("--wrong-record-checksums", faults.wrongRecordChecksums,
                     "Answer the first parameter-record writes with a wrong checksum")
        ->capture_default_str();
    command->add_flag("--silent-erase", faults.silentErase,
                      "Acknowledge the erase command, then erase nothing and answer nothing");
    // A function option sets the optional block only when the option is given, so wrongOwnerBlock
    // stays empty otherwise.
    command->add_option_function<std::uint16_t>(
        "--wrong-owner-block", [&faults](std::uint16_t block) { faults.wrongOwnerBlock = block; },
        "Serve this block with another file's owner byte");
    addLoaderOptions(*command, *arguments);
    // Exceptions from building the receiver, opening the terminal, reading the parameters or
    // loading files become a line on stderr and status 1.
    command->callback([arguments, &status] {
        try {
            status = runReceiver(*arguments);
        } catch (const std::exception& error) {
            fmt::print(stderr, "zevsim receiver: {}\n", error.what());
            status = 1;
        }
    });
}

}  // namespace zev::sim
