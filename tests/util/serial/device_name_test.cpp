#include <gtest/gtest.h>

#include "util/serial/device_name.h"

namespace zev::serial {
namespace {

TEST(DeviceName, PortChoicesAndTypedDevices) {
    struct Case {
        std::string_view portName;
        std::string_view typedDevice;
        std::string expected;
    };
    const Case cases[] = {
        {"Com1", "", "/dev/ttyS0"},
        {"Com4", "", "/dev/ttyS3"},
        {"COM2", "", "/dev/ttyS1"},     // the firmware window's spelling
        {"com3", "   ", "/dev/ttyS2"},  // a blank typed device does not count
        {"Com1", "/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"Com1", " /dev/ttyACM0 ", "/dev/ttyACM0"},
        {"Com5", "", "Com5"},  // not one of the four: used as it stands
        {"Com10", "", "Com10"},
        {"/dev/pts/7", "", "/dev/pts/7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveDeviceName(c.portName, c.typedDevice), c.expected)
            << c.portName << " / " << c.typedDevice;
    }
}

TEST(DeviceName, StoredPortIndex) {
    EXPECT_EQ(portNameForIndex(0), "Com1");
    EXPECT_EQ(portNameForIndex(3), "Com4");
    EXPECT_EQ(portNameForIndex(4), std::nullopt);
    EXPECT_EQ(portNameForIndex(-1), std::nullopt);
}

}  // namespace
}  // namespace zev::serial
