// Device names of the receiver's serial port. The settings name the port "Com1" to "Com4"
// (the firmware window builds "COM1" to "COM4"); on Windows these are the COM ports, elsewhere
// the first four on-board ports /dev/ttyS0 to /dev/ttyS3. A device path typed by the user
// (a USB adapter such as /dev/ttyUSB0) takes precedence over the port choice.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/serial/serial_port.h"

namespace zev::serial {

inline constexpr int kPortChoices = 4;

// "Com1" to "Com4" for the stored port index 0 to 3; nothing for any other index (the caller
// keeps its current name).
std::optional<std::string> portNameForIndex(int index);

// The device to open: `typedDevice` when it is not blank, otherwise the platform device of
// `portName` ("Com1".."Com4" in any letter case), otherwise `portName` as it stands.
std::string resolveDeviceName(std::string_view portName, std::string_view typedDevice = {});

// Serial devices the system reports (on-board ports, USB adapters), as device paths.
std::vector<std::string> detectedDevices();

// A port on the system's serial devices, read on the calling thread.
std::unique_ptr<SerialPort> makeSystemPort();

}  // namespace zev::serial
