// The serial port a receiver command opens when --port is not given.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include "cli/receiver_connection.h"

namespace {

using zev::cli::chooseDevice;

// A non-blank given port wins over the saved one; otherwise the saved port is used; otherwise the
// only detected device. "Com2" is returned with nothing detected, so a given port is not matched
// against the detected list. " " counts as not given.
TEST(PortChoice, GivenThenSavedThenTheOnlyDevice) {
    struct Case {
        std::string given;
        std::optional<std::string> saved;
        std::vector<std::string> detected;
        std::string chosen;
    };
    const Case cases[] = {
        {"/dev/ttyUSB3", "/dev/ttyS0", {"/dev/ttyUSB0"}, "/dev/ttyUSB3"},
        {"Com2", std::nullopt, {}, "Com2"},
        {"", "/dev/ttyS1", {"/dev/ttyUSB0", "/dev/ttyUSB1"}, "/dev/ttyS1"},
        {" ", std::nullopt, {"/dev/ttyUSB0"}, "/dev/ttyUSB0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooseDevice(c.given, c.saved, c.detected), c.chosen) << c.chosen;
    }
}

// With nothing given or saved, zero devices or two devices leave no choice.
TEST(PortChoice, NoneToChooseListsTheDevicesFound) {
    struct Case {
        std::vector<std::string> detected;
        std::string said;
    };
    const Case cases[] = {
        {{}, "no serial device was found"},
        {{"/dev/ttyS0", "/dev/ttyUSB0"}, "serial devices found: /dev/ttyS0, /dev/ttyUSB0"},
    };
    for (const Case& c : cases) {
        try {
            chooseDevice("", std::nullopt, c.detected);
            // Reached only if chooseDevice returned instead of throwing.
            ADD_FAILURE() << c.said;
        } catch (const CLI::ValidationError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.said), std::string::npos) << message;
            // The message names the serial dialog and --port as the two ways to pick a port.
            EXPECT_NE(message.find("Configuração da serial"), std::string::npos) << message;
            EXPECT_NE(message.find("--port"), std::string::npos) << message;
        }
    }
}

}  // namespace
