/*
 * Builds the text, help footer and parse shared by the command-line tools. describeTool sets the
 * name, --version and footer on the app; runTool then parses and returns the status the chosen
 * subcommand left behind.
 */
#include "cli/tool.h"

#include <fmt/format.h>

#include "platform/path_text.h"
#include "platform/version_info.h"

namespace zev::cli {

std::string versionText(std::string_view program, const std::vector<LibraryVersion>& libraries) {
    std::string text = fmt::format("{} {}\nbuild: {}\n", program, kBuildFileVersion, kBuildType);
    for (const LibraryVersion& library : libraries) {
        text += fmt::format("{}: {}\n", library.name, library.version);
    }
    // The first format always ends in a line end, so the text is never empty here and only the
    // last '\n' goes.
    text.pop_back();  // CLI11 ends the message with its own line end
    return text;
}

std::vector<LibraryVersion> commonLibraries() {
    // FMT_VERSION packs major, minor and patch in decimal, so 100201 gives "10.2.1".
    return {{"fmt", fmt::format("{}.{}.{}", FMT_VERSION / 10000, FMT_VERSION / 100 % 100,
                                FMT_VERSION % 100)},
            {"CLI11", CLI11_VERSION}};
}

void describeTool(CLI::App& app, std::string_view program,
                  const std::vector<LibraryVersion>& libraries) {
    // The given name is used, not the path in argv[0], so help reads the same however the tool was
    // started.
    app.name(std::string(program));
    app.set_version_flag("--version", versionText(program, libraries),
                         "Print the version, the build type and the libraries' versions");
    app.footer(fmt::format(
        "Exit status: {} success; {} a file, a conversion or the receiver failed; {} wrong "
        "command line (nothing was done); {} interrupted by Ctrl-C.",
        kExitSuccess, kExitFailed, kExitUsage, kExitInterrupted));
}

int runTool(CLI::App& app, int argc, char** argv, const int& status) {
    const std::vector<std::string> arguments = platform::commandLineArguments(argc, argv);
    // These pointers point into `arguments`, which must outlive the parse below.
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    try {
        // Subcommand callbacks run inside this parse and write their status into the variable
        // `status` refers to.
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::ParseError& error) {
        // CLI11 gives each kind of usage error a code of its own; one status tells them all.
        return app.exit(error) == 0 ? kExitSuccess : kExitUsage;
    }
    // Read only after the parse, so it holds what the callback stored; taking it by reference is
    // what makes that write visible.
    return status;
}

}  // namespace zev::cli
