// zev firmware: installs a firmware image into a receiver, by the path its name selects, as
// the firmware-update window does: statuses on stdout, a progress bar on stderr, Ctrl-C as
// the window's "Sair".
#include <fmt/core.h>

#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "cli/command.h"
#include "cli/progress_bar.h"
#include "cli/receiver_connection.h"
#include "cli/tool.h"
#include "platform/portio/port_io.h"
#include "util/firmware/firmware_image.h"
#include "util/firmware/update.h"
#include "util/serial/device_name.h"

namespace zev::cli {

namespace {

// Update host for a terminal. Statuses and messages first clear the progress bar, so their text
// does not land on the bar's line. Ctrl-C is polled through pumpEvents, not handled when it
// arrives.
class TerminalHost : public firmware::UpdateHost {
  public:
    explicit TerminalHost(std::string label) : m_bar(std::move(label)) {}

    void showStatus(std::string_view text) override {
        m_bar.clear();
        fmt::print("{}\n", text);
        // Statuses go to stdout and the bar to stderr; the flush keeps a buffered stdout from
        // showing a status after later progress.
        std::fflush(stdout);
    }
    void showProgress(int percent) override { m_bar.show(percent); }
    void showMessage(std::string_view message) override {
        m_bar.clear();
        fmt::print(stderr, "{}\n", message);
    }
    // The first Ctrl-C during a write that would leave the receiver without firmware asks,
    // as the window does; the next one stops the update.
    void pumpEvents() override {
        // Several Ctrl-C presses between two pumps count as a single new interrupt, since only a
        // change in the count is acted on.
        const int interrupts = InterruptGuard::count();
        if (interrupts == m_interruptsSeen) {
            return;
        }
        m_interruptsSeen = interrupts;
        // Outside such a write, or once the question has been asked, any new interrupt calls
        // raiseAbort.
        if (withoutFirmware() && !m_asked) {
            m_asked = true;
            m_bar.clear();
            fmt::print(stderr, "{}\nPressione Ctrl-C de novo para interromper.\n",
                       firmware::kStopWriteQuestion);
            return;
        }
        raiseAbort();
    }

  private:
    ProgressBar m_bar;
    // The interrupt count at the last pump. Together with m_asked, it keeps the question to one
    // ask per host.
    int m_interruptsSeen = 0;
    bool m_asked = false;
};

// The extension is upper-cased before the comparison, so a lower-case name matches too. The cast
// to unsigned char keeps toupper defined for bytes above 127.
bool hasImageExtension(const std::filesystem::path& image) {
    std::string extension = image.extension().string();
    for (char& c : extension) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return extension == firmware::kImageExtension;
}

int runFirmware(const std::filesystem::path& image, const std::string& port) {
    // Checked before Qt and the ports are set up, so a wrong file fails without touching the
    // hardware.
    if (!hasImageExtension(image)) {
        fmt::print(stderr, "zev firmware: {}: not a firmware image (.ZEF)\n", image.string());
        return kExitFailed;
    }
    ensureQtApplication();
    const auto parallel = platform::makeSystemPortIo();
    const auto serialPort = serial::makeSystemPort();
    TerminalHost host(image.filename().string());
    // Held for the whole install, the span during which pumpEvents reads InterruptGuard's count.
    const InterruptGuard interrupt;
    const firmware::Outcome outcome =
        firmware::installImage(image,
                               {.parallel = *parallel,
                                .serial = *serialPort,
                                .serialDevice = serial::resolveDeviceName(port)},
                               host);
    if (outcome == firmware::Outcome::Installed) {
        return kExitSuccess;
    }
    fmt::print(stderr, "zev firmware: {}: {}\n", image.string(), firmware::describe(outcome));
    // After any outcome other than Installed, the user is warned when the host reports the program
    // erased.
    if (host.withoutFirmware()) {
        fmt::print(stderr,
                   "zev firmware: the receiver's program was erased and the new one is not "
                   "installed: the receiver has no working firmware until the update is "
                   "repeated\n");
    }
    // Port error texts are added only for the outcome that concerns that port.
    if (outcome == firmware::Outcome::NoTarget && !parallel->errorText().empty()) {
        fmt::print(stderr, "zev firmware: {}\n", parallel->errorText());
    }
    if (outcome == firmware::Outcome::PortNotOpened) {
        fmt::print(stderr, "zev firmware: {}\n", serialPort->errorText());
    }
    // Aborted maps to kExitInterrupted; every other failed outcome maps to kExitFailed.
    return outcome == firmware::Outcome::Aborted ? kExitInterrupted : kExitFailed;
}

}  // namespace

void addFirmwareCommand(CLI::App& app, int& status) {
    struct Settings {
        std::filesystem::path image;
        std::string port;
    };
    auto settings = std::make_shared<Settings>();
    CLI::App* command = app.add_subcommand(
        "firmware",
        "Install a firmware image (.ZEF) into a receiver: a name starting with 1 programs a "
        "ZEV-1 through the programming cable on LPT1 or LPT2, a name starting with 2 a ZEV-A "
        "through its serial loader (switch it on when asked). Ctrl-C interrupts.");
    command->add_option("image", settings->image, "The firmware image")->required();
    command->add_option("--port", settings->port, std::string("ZEV-A only. ") + kPortHelp);
    command->footer(
        "Examples:\n"
        "  zev firmware 1ZEV161.ZEF                      a ZEV-1 on the programming cable\n"
        "  zev firmware --port /dev/ttyUSB0 2ZEVA30.ZEF  a ZEV-A on a USB serial adapter");
    // Exceptions from runFirmware are caught below and turned into kExitFailed with a message.
    command->callback([settings, &status] {
        // Only the serial loader needs a port; a ZEV-1 image goes through the parallel port.
        const std::string port = firmware::imageKind(settings->image) == firmware::ImageKind::ZevA
                                     ? receiverDevice(settings->port)
                                     : settings->port;
        try {
            status = runFirmware(settings->image, port);
        } catch (const std::exception& error) {
            fmt::print(stderr, "zev firmware: {}\n", error.what());
            status = kExitFailed;
        }
    });
}

}  // namespace zev::cli
