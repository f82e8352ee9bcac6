/*
 * Selects the programming path from the image kind and loads and checks the image first. It then
 * hands the bytes to IspProgrammer or SerialLoaderClient and reports a receiver left without
 * firmware after either returns.
 */
#include "util/firmware/update.h"

#include "util/firmware/firmware_image.h"
#include "util/firmware/isp_programmer.h"
#include "util/firmware/serial_loader.h"

namespace zev::firmware {

Outcome installImage(const std::filesystem::path& image, UpdatePorts ports, UpdateHost& host) {
    // Cleared at the start, so a previous update's flag does not carry into this one's result.
    host.setWithoutFirmware(false);
    const ImageKind kind = imageKind(image);
    // Returned without a beep or status; the caller decides what to show.
    if (kind == ImageKind::None) {
        return Outcome::NotAnImage;
    }
    if (kind == ImageKind::ZevA) {
        // Read before the receiver is asked for: a bad image needs no receiver switched on.
        host.showStatus(kReadingImageStatus);
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes = loadImage(image, kind);
    } catch (const InvalidImage&) {
        host.beep();
        host.showStatus(kInvalidImageStatus);
        return Outcome::InvalidImage;
    }
    const Outcome outcome =
        kind == ImageKind::Zev1
            ? IspProgrammer(ports.parallel, host).program(bytes)
            : SerialLoaderClient(ports.serial, host).program(bytes, ports.serialDevice);
    if (host.withoutFirmware()) {
        host.showStatus(kWithoutFirmwareStatus);
    }
    return outcome;
}

Outcome reportUpdateFailure(UpdateHost& host) {
    host.beep();
    host.showMessage(kUpdateFailedMessage);
    // The raised flag stops further steps and makes the window close once the update returns.
    host.raiseAbort();
    return Outcome::UpdateFailed;
}

std::string_view describe(Outcome outcome) {
    switch (outcome) {
        case Outcome::NotAnImage:
            return "the image's name starts with neither 1 (ZEV-1) nor 2 (ZEV-A)";
        case Outcome::InvalidImage:
            return "the image does not fit its receiver";
        case Outcome::Installed:
            return "installed and verified";
        case Outcome::NoTarget:
            return "no ZEV-1 answered on LPT1 or LPT2";
        case Outcome::PortNotOpened:
            return "the serial port cannot be opened";
        case Outcome::UpdateFailed:
            return "the update failed";
        case Outcome::Aborted:
            return "interrupted";
    }
    // Reached only for a value outside the enumerators, which the switch does not cover.
    return "unknown outcome";
}

}  // namespace zev::firmware
