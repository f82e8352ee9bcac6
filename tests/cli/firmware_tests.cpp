// zev firmware: the images it refuses, with the window's reasons, and a whole update of a
// simulated ZEV-A over a pseudo-terminal.
#include <gtest/gtest.h>

#include "cli/command.h"
#include "command_run.h"
#include "sim/receiver/running_receiver.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using FirmwareRun = zev::cli::test::CommandRun;

// Each test runs the firmware command through this wrapper, which only fixes the command's name
// and adder.
FirmwareRun runFirmware(std::vector<std::string> args) {
    return zev::cli::test::runCommand(zev::cli::addFirmwareCommand, "firmware", std::move(args));
}

TEST(Firmware, RefusesWhatTheWindowRefuses) {
    struct Case {
        const char* name;
        std::size_t size;
        const char* out;  // statuses printed
        const char* err;  // part of the reason
    };
    // The first character of the image's name picks the receiver. 8191 is one byte under the 8192
    // accepted for ZEV-1 in the next test, and 15361 is one byte past the 15360-byte flash checked
    // in the install test.
    const Case cases[] = {
        {"3A.ZEF", 8192, "", "starts with neither 1 (ZEV-1) nor 2 (ZEV-A)"},
        {"1A.ZEF", 8191, "Arquivo inválido !!!\n", "does not fit its receiver"},
        {"2A.ZEF", 15361, "Lendo arquivo...\nArquivo inválido !!!\n", "does not fit"},
        {"1A.BIN", 8192, "", "not a firmware image (.ZEF)"},
    };
    const auto dir = zev::test::scratchDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zev::test::writeBytes(dir / c.name, Bytes(c.size));
        const FirmwareRun run = runFirmware({(dir / c.name).string(), "--port", "/nonexistent"});
        EXPECT_EQ(run.status, 1);
        // Stdout is compared whole, so the 2A case also shows that the file was read before its
        // size was refused.
        EXPECT_EQ(run.out, c.out);
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

TEST(Firmware, Zev1WithoutAParallelPortFindsNoTarget) {
    // The test needs both parallel ports absent, so that LPT1 and LPT2 are each probed and fail.
    if (std::filesystem::exists("/dev/parport0") || std::filesystem::exists("/dev/parport1")) {
        GTEST_SKIP() << "this machine has a parallel port";
    }
    const auto image = zev::test::scratchDir() / "1A.ZEF";
    zev::test::writeBytes(image, Bytes(8192));
    const FirmwareRun run = runFirmware({image.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Testando LPT1:\nTestando LPT2:\nErro na conecção !!!\n");
    EXPECT_NE(run.err.find("/dev/parport1"), std::string::npos) << run.err;
}

TEST(Firmware, InstallsAZevAImageThroughTheLoader) {
    zev::test::ensureQtApplication();
    const auto dir = zev::test::scratchDir();
    zev::test::RunningReceiver receiver(zev::test::unpacedReceiver(
        {.loader = zev::sim::LoaderOptions{.flashFile = dir / "flash"}}));
    // Byte i holds i*3 cut to 8 bits, so byte 100 holds 44; varied bytes make a misplaced or
    // skipped write show up.
    Bytes file(4000);
    for (std::size_t i = 0; i < file.size(); ++i) {
        file[i] = static_cast<std::uint8_t>(i * 3);
    }
    zev::test::writeBytes(dir / "2NOVO.ZEF", file);

    const FirmwareRun run =
        runFirmware({(dir / "2NOVO.ZEF").string(), "--port", receiver->devicePath()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Lendo arquivo...\nLigue agora o ZEV-A\nAtualizando firmware...\n"
              "Verificando atualização...\nAtualização feita com sucesso !\n");
    // The receiver is stopped before its flash file is read back.
    receiver.stop();
    // The flash is 15360 bytes: the 4000 image bytes are stored inverted, so byte 1 (value 3)
    // becomes 0xFC, and every byte after them reads 0xFF.
    Bytes expected(15360, 0xFF);
    for (std::size_t i = 0; i < file.size(); ++i) {
        expected[i] = static_cast<std::uint8_t>(~file[i]);
    }
    EXPECT_EQ(zev::test::readBytes(dir / "flash"), expected);
}

// A ZEV-A whose loader answers wrongly: before the first erase nothing is lost; after it the
// command says that the receiver has no firmware until the update is repeated.
TEST(Firmware, SaysWhenAFailedUpdateLeftTheReceiverWithoutFirmware) {
    struct Case {
        unsigned wrongReplyAt;  // 1 is the attention byte, 2 the first address, 3 the erase
        bool withoutFirmware;
    };
    zev::test::ensureQtApplication();
    const auto dir = zev::test::scratchDir();
    zev::test::writeBytes(dir / "2NOVO.ZEF", Bytes(4000, 0x5A));
    // Reply 2 goes wrong before the erase, so the receiver keeps its firmware; reply 10 comes
    // after the erase, so both stdout and stderr must say it is left without firmware.
    for (const Case c : {Case{2, false}, Case{10, true}}) {
        SCOPED_TRACE(c.wrongReplyAt);
        zev::test::RunningReceiver receiver(zev::test::unpacedReceiver(
            {.loader = zev::sim::LoaderOptions{.wrongReplyAt = c.wrongReplyAt}}));
        const FirmwareRun run =
            runFirmware({(dir / "2NOVO.ZEF").string(), "--port", receiver->devicePath()});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("Erro na atualização !!!"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.ends_with("Atualização incompleta: o receptor está sem firmware até "
                                    "que a atualização seja repetida.\n"),
                  c.withoutFirmware)
            << run.out;
        EXPECT_EQ(run.err.find("no working firmware") != std::string::npos, c.withoutFirmware)
            << run.err;
    }
}

}  // namespace
