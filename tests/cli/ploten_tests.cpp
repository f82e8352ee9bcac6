/*
 * Tests the ploten command by running it on receiver logs built in a scratch folder with the test
 * log builders. runPloten hands the arguments to the shared command runner, and each test checks
 * the report lines, the exit status and what landed on disk. A batch in which some file fails ends
 * with status 1. A batch whose outputs would clash is refused with status 2 before anything is
 * written. Written files are read back through dumpFile.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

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
    // Passes addPlotenCommand and its name to the shared runner, whose CommandRun carries the exit
    // status, standard output and standard error.
    return zev::cli::test::runCommand(zev::cli::addPlotenCommand, "ploten", std::move(args));
}

TEST(Ploten, ConvertsEachLogAndFailsForTheBadOnes) {
    const fs::path dir = zev::test::scratchDir();
    // The point brackets only the position at 1 s, so it gets one vertex and the position at 2 s
    // lies outside it; both are still position records, which is why record_count is 2 below.
    zev::test::writeBytes(
        dir / "POS.ZEV",
        log::join({log::identification(2), log::event(zev::log::event::PointStart, 1, "TREE"),
                   log::position({.timeOfWeek = 1}), log::event(zev::log::event::PointEnd, 1),
                   log::position({.timeOfWeek = 2})}));
    // A zero-byte log fails with -1 because it lacks the identification block that must come
    // first.
    zev::test::writeBytes(dir / "EMPTY.ZEV", {});
    const fs::path out = dir / "out";
    const zev::cli::test::CommandRun run =
        runPloten({(dir / "POS.ZEV").string(), (dir / "EMPTY.ZEV").string(),
                   (dir / "missing.ZEV").string(), "--out-dir", out.string()});
    // One log converted and two failed, and a partly failed batch ends with 1; the missing file is
    // reported in the output like any other failure, not refused on the error stream.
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
    const auto& stamp = tags["objects"].back()["vertices"][0]["stamps"][0];
    EXPECT_EQ(stamp["week"], zev::conv::testlog::kFullWeek) << tags.dump();
    EXPECT_EQ(stamp["tow_s"], 1.0) << tags.dump();
}

// The same one-point log as POS.ZEV above, which converts on its own.
log::Bytes pointLog() {
    return log::join({log::identification(2), log::event(zev::log::event::PointStart, 1, "TREE"),
                      log::position({.timeOfWeek = 1}), log::event(zev::log::event::PointEnd, 1),
                      log::position({.timeOfWeek = 2})});
}

TEST(Ploten, RefusesABatchWhoseLogsWouldShareAProjectBeforeConvertingAny) {
    const fs::path dir = zev::test::scratchDir();
    // Both X.ZEV files share the stem X across folders, and a/X.LOG shares both stem and folder
    // with a/X.ZEV.
    for (const fs::path& log : {dir / "a" / "X.ZEV", dir / "b" / "X.ZEV", dir / "a" / "X.LOG"}) {
        fs::create_directories(log.parent_path());
        zev::test::writeBytes(log, pointLog());
    }
    const std::string a = (dir / "a" / "X.ZEV").string();
    const std::string b = (dir / "b" / "X.ZEV").string();
    const std::string other = (dir / "a" / "X.LOG").string();
    const fs::path out = dir / "out";
    struct Case {
        std::vector<std::string> args;
        std::string clash;  // empty: converted
    };
    // With --out-dir, one stem from two folders clashes; without it, output goes beside each log,
    // so two stems in one folder clash; the same path given twice is one log. The converting case
    // must come last, because it writes out/X.GPS and the clash cases check that this file is
    // absent.
    const Case cases[] = {
        {{a, b, "--out-dir", out.string()}, a + " and " + b + " would both write "},
        {{a, other}, a + " and " + other + " would both write "},
        {{a, a, "--out-dir", out.string()}, ""},  // one log given twice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.at(1));
        const zev::cli::test::CommandRun run = runPloten(c.args);
        if (c.clash.empty()) {
            EXPECT_EQ(run.status, 0) << run.err;
            continue;
        }
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.clash), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // No X.GPS anywhere and no output lines: the clash is found before any log is converted.
        for (const fs::path& folder : {out, dir / "a", dir / "b"}) {
            EXPECT_FALSE(fs::exists(folder / "X.GPS")) << folder;
        }
    }
}

TEST(Ploten, ListsOnlyWhatItWroteAndRefusesPipesAndDevices) {
    const fs::path dir = zev::test::scratchDir();
    // Older files of the stem that the failed conversions leave alone are not listed.
    zev::test::writeBytes(dir / "EMPTY.ZEV", {});
    zev::test::writeText(dir / "EMPTY.GPS", "older");
    zev::test::writeBytes(dir / "LOCKED.ZEV", pointLog());
    zev::test::writeText(dir / "LOCKED.TAG", "older");
    // A read-only TAG: the later check proves a failed conversion leaves it untouched.
    fs::permissions(dir / "LOCKED.TAG", fs::perms::owner_read);
    const fs::path pipe = dir / "pipe.ZEV";
    // ASSERT, since the refusal checks below depend on the pipe existing.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    const zev::cli::test::CommandRun run =
        runPloten({(dir / "EMPTY.ZEV").string(), (dir / "LOCKED.ZEV").string(), pipe.string(),
                   "/dev/null", dir.string()});
    // Refused inputs and failed conversions together still end with 1, not the 2 of a clash.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("EMPTY.ZEV -> nothing written: failed (-1:"), std::string::npos)
        << run.out;
    // pointLog converts in the other tests, so LOCKED.ZEV fails here only because of the read-only
    // LOCKED.TAG beside it.
    EXPECT_NE(run.out.find("LOCKED.ZEV -> nothing written: failed (0x80030013:"), std::string::npos)
        << run.out;
    for (const std::string& refused :
         {pipe.string() + ": " + pipe.string() + " is not a regular file (a device or a pipe)",
          std::string("/dev/null: /dev/null is not a regular file (a device or a pipe)"),
          dir.string() + ": " + dir.string() + " is a directory, not a receiver log"}) {
        // Refusals go to the error stream under the "zev ploten:" prefix, while failures go to the
        // output.
        EXPECT_NE(run.err.find("zev ploten: " + refused + "\n"), std::string::npos) << run.err;
    }
    EXPECT_EQ(zev::test::readText(dir / "LOCKED.TAG"), "older");
}

}  // namespace
