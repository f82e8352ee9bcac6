// The serial loader path against the simulated receiver in loader mode, over a real
// pseudo-terminal through the system serial port: the announcement, the page sequence, the
// verify read order, and every way the sequence stops.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/portio/port_io.h"
#include "recording_host.h"
#include "sim/receiver/running_receiver.h"
#include "test_support.h"
#include "util/firmware/serial_loader.h"
#include "util/serial/device_name.h"

namespace zev::firmware {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Statuses = std::vector<std::string>;
using test::RecordingHost;

TEST(AnnouncementMatcher, NeedsTheFiveCharactersInARow) {
    struct Case {
        std::string received;
        std::size_t completedAt;  // index of the byte that completes it; npos for never
    };
    const Case cases[] = {
        {"ZEV-A", 4},
        {"xyZEV-A", 6},
        {"ZEZEV-A", 6},                    // a "Z" restarts the match
        {"ZZEV-A", 5},                     // also right after another "Z"
        {"ZEV\xF0-A", std::string::npos},  // a noise byte inside breaks it
        {"ZEV\xF0-AZEV-A", 10},            // the next clean one counts
        {"ZEV-ZEV-A", 8},
        {"zev-a", std::string::npos},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.received);
        AnnouncementMatcher matcher;
        std::size_t completedAt = std::string::npos;
        for (std::size_t i = 0; i < c.received.size() && completedAt == std::string::npos; ++i) {
            if (matcher.feed(static_cast<std::uint8_t>(c.received[i]))) {
                completedAt = i;
            }
        }
        EXPECT_EQ(completedAt, c.completedAt);
    }
}

// A "ZEV-A" firmware image file: `size` bytes, complemented as the files are.
Bytes imageFile(std::size_t size) {
    Bytes file(size);
    for (std::size_t i = 0; i < size; ++i) {
        file[i] = static_cast<std::uint8_t>(~(i * 31 + i / 200));
    }
    return file;
}

class SerialLoaderTest : public ::testing::Test {
  protected:
    SerialLoaderTest() { zev::test::ensureQtApplication(); }

    void start(sim::LoaderOptions options) {
        options.flashFile = dir / "flash.bin";
        receiver = std::make_unique<zev::test::RunningReceiver>(
            zev::test::unpacedReceiver({.loader = options}));
    }

    Outcome install(const Bytes& file, std::string device = {}) {
        const auto path = dir / "2TESTE.ZEF";
        zev::test::writeBytes(path, file);
        if (device.empty()) {
            device = (*receiver)->devicePath();
        }
        return installImage(path, {.parallel = *parallel, .serial = *port, .serialDevice = device},
                            host);
    }

    std::vector<std::string> loaderLog() {
        receiver->stop();
        return (*receiver)->frameLog();
    }

    std::filesystem::path dir = zev::test::scratchDir();
    RecordingHost host;
    std::unique_ptr<serial::SerialPort> port = serial::makeSystemPort();
    std::unique_ptr<platform::PortIo> parallel = platform::makeSystemPortIo();
    std::unique_ptr<zev::test::RunningReceiver> receiver;
};

// A short image is padded with erased bytes: every one of the 120 pages is written over the
// older firmware, and the memory the loader saves is the complemented image.
TEST_F(SerialLoaderTest, InstallsAShortImagePaddedToAllPages) {
    start({});
    const Bytes file = imageFile(1000);
    ASSERT_EQ(install(file), Outcome::Installed);
    EXPECT_EQ(host.statuses,
              (Statuses{"Lendo arquivo...", "Ligue agora o ZEV-A", "Atualizando firmware...",
                        "Verificando atualização...", "Atualização feita com sucesso !"}));
    EXPECT_TRUE(host.progressRanToFull());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(port->isOpen());

    const auto log = loaderLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "quit");
    Bytes expected(loader::kMemorySize, 0xFF);
    for (std::size_t i = 0; i < file.size(); ++i) {
        expected[i] = static_cast<std::uint8_t>(~file[i]);
    }
    EXPECT_EQ(zev::test::readBytes(dir / "flash.bin"), expected);
}

TEST_F(SerialLoaderTest, NoisyAnnouncementsAreNotAnswered) {
    start({.noisyAnnouncements = 3});
    ASSERT_EQ(install(imageFile(loader::kMemorySize)), Outcome::Installed);
    const auto log = loaderLog();
    const auto attention = std::find(log.begin(), log.end(), "attention");
    ASSERT_NE(attention, log.end());
    ASSERT_NE(attention, log.begin());
    EXPECT_EQ(*(attention - 1), "announcement 4");
}

// A wrong reply while writing and a difference while verifying both stop the update, report
// it once and raise the abort flag (the window closes).
TEST_F(SerialLoaderTest, WrongReplyOrVerifyDifferenceFailsTheUpdate) {
    struct Case {
        const char* name;
        sim::LoaderOptions options;
        const char* lastStatus;
    };
    const Case cases[] = {
        {"wrong reply", {.wrongReplyAt = 70}, "Atualizando firmware..."},
        {"corrupted byte", {.corruptedByte = 9001}, "Verificando atualização..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = {};
        start(c.options);
        EXPECT_EQ(install(imageFile(loader::kMemorySize)), Outcome::UpdateFailed);
        EXPECT_EQ(host.messages, std::vector<std::string>{"Erro na atualização !!!"});
        // Both came after the first erase: the receiver is left without firmware.
        ASSERT_GE(host.statuses.size(), 2u);
        EXPECT_EQ(host.statuses.end()[-2], c.lastStatus);
        EXPECT_EQ(host.statuses.back(), kWithoutFirmwareStatus);
        EXPECT_TRUE(host.withoutFirmware());
        EXPECT_TRUE(host.aborted());
        EXPECT_FALSE(port->isOpen());
    }
}

TEST_F(SerialLoaderTest, PortThatCannotBeOpenedIsReported) {
    EXPECT_EQ(install(imageFile(100), (dir / "no-such-port").string()), Outcome::PortNotOpened);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Não foi possível abrir a porta serial !"});
    EXPECT_EQ(host.beeps, 1);
}

// A receiver that never announces its loader holds the sequence until "Sair".
TEST_F(SerialLoaderTest, SairEndsTheWaitForTheLoader) {
    zev::test::RunningReceiver linkReceiver(zev::test::unpacedReceiver());
    const auto giveUp = std::chrono::steady_clock::now() + 300ms;
    host.onEvents = [&] {
        if (std::chrono::steady_clock::now() > giveUp) {
            host.raiseAbort();
        }
    };
    EXPECT_EQ(install(imageFile(100), linkReceiver->devicePath()), Outcome::Aborted);
    EXPECT_EQ(host.statuses.back(), "Ligue agora o ZEV-A");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(port->isOpen());
}

}  // namespace
}  // namespace zev::firmware
