#include <gtest/gtest.h>

#include <algorithm>

#include "cli/command.h"
#include "cli/data_dump.h"
#include "command_run.h"
#include "test_support.h"
#include "zevconv/postag/test_logs.h"

namespace {

namespace fs = std::filesystem;
namespace log = zev::conv::testlog;

zev::cli::test::CommandRun runPloten(std::vector<std::string> args) {
    return zev::cli::test::runCommand(zev::cli::addPlotenCommand, "ploten", std::move(args));
}

TEST(Ploten, ConvertsEachLogAndFailsForTheBadOnes) {
    const fs::path dir = zev::test::scratchDir();
    zev::test::writeBytes(
        dir / "POS.ZEV",
        log::join({log::identification(2), log::event(zev::log::event::PointStart, 1, "TREE"),
                   log::position({.timeOfWeek = 1}), log::event(zev::log::event::PointEnd, 1),
                   log::position({.timeOfWeek = 2})}));
    zev::test::writeBytes(dir / "EMPTY.ZEV", {});
    const fs::path out = dir / "out";
    const zev::cli::test::CommandRun run =
        runPloten({(dir / "POS.ZEV").string(), (dir / "EMPTY.ZEV").string(),
                   (dir / "missing.ZEV").string(), "--out-dir", out.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(
        run.out.find("POS.ZEV -> POS.POS POS.TAG POS.GPS in " + out.string() + ": converted\n"),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("EMPTY.ZEV -> nothing written: failed (-1: the log does not begin "
                           "with a receiver identification block)\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("missing.ZEV -> nothing written: failed (0x80030002: The file could "
                           "not be found)\n"),
              std::string::npos)
        << run.out;

    // What it wrote reads back through zev dump.
    const auto positions = zev::cli::dumpFile(out / "POS.POS");
    EXPECT_EQ(positions["record_count"], 2);
    const auto tags = zev::cli::dumpFile(out / "POS.TAG");
    EXPECT_EQ(tags["kind"], "tag file");
    EXPECT_EQ(tags["object_count"], 1);
    // The point's vertex: the position at 1 s of the full week.
    const std::string listing = tags["listing"].dump();
    EXPECT_NE(listing.find(std::to_string(zev::conv::testlog::kFullWeek) + " 1.000"),
              std::string::npos)
        << listing;
}

}  // namespace
