// zev qc from the command line: the text fits a terminal, --json holds every part for each file
// in order, the exit status, and the HTML page opened in headless Chromium: it draws, has its
// five plots with content, and makes no request.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "cli/command.h"
#include "command_run.h"
#include "test_support.h"

namespace zev::cli {
namespace {

namespace fs = std::filesystem;
using test::CommandRun;
using test::runCommand;

fs::path synthesize(const std::string& name, const std::string& options) {
    const fs::path log = zev::test::processDir() / (name + ".ZEV");
    const std::string command = zev::test::shellQuoted(zev::test::binDir() / "zevsim") + " log " +
                                zev::test::shellQuoted(log) + " " + options + " > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return log;
}

TEST(QcCommand, TextFitsATerminalAndJsonHoldsEveryPartOfEachFileInOrder) {
    const fs::path a = synthesize("qc-a", "--duration 600 --seed 2");
    const fs::path b = synthesize("qc-b", "--duration 300 --seed 4 --raw-only");
    const CommandRun text = runCommand(addQcCommand, "qc", {a.string(), b.string()});
    EXPECT_EQ(text.status, 0) << text.err;
    std::istringstream lines(text.out);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_LE(line.size(), 80U) << line;
    }
    EXPECT_GT(count, 30);
    EXPECT_NE(text.out.find("Verdict: not good"), std::string::npos);  // 10 minutes is short

    const CommandRun json =
        runCommand(addQcCommand, "qc", {"--json", "-j", "2", a.string(), b.string()});
    EXPECT_EQ(json.status, 0) << json.err;
    const auto all = nlohmann::json::parse(json.out);
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(all[0]["file"], a.string());
    EXPECT_EQ(all[1]["file"], b.string());
    for (const char* part :
         {"session", "satellites", "epochs", "slips", "clockJumps", "ephemerides",
          "withoutEphemeris", "positions", "thresholds", "verdict"}) {
        EXPECT_TRUE(all[0].contains(part)) << part;
    }
    EXPECT_EQ(all[0]["session"]["epochsPresent"], 600);
    EXPECT_EQ(all[1]["positions"]["usableFixes"], 0);  // raw data only: no fixes, still a report
    // Without fixes the elevations are seen from a position solved from the pseudoranges.
    EXPECT_FALSE(all[1]["epochs"]["pdop"][0].is_null());

    // Several files and --html: a folder of pages, one per file, also for files of one name
    // from different folders, checked at the same time.
    const fs::path other = zev::test::processDir() / "other" / a.filename();
    fs::create_directories(other.parent_path());
    fs::copy_file(b, other, fs::copy_options::overwrite_existing);
    const fs::path pages = zev::test::processDir() / "pages";
    EXPECT_EQ(
        runCommand(addQcCommand, "qc",
                   {"-j", "2", "--html", pages.string(), a.string(), b.string(), other.string()})
            .status,
        0);
    EXPECT_TRUE(fs::is_regular_file(pages / "qc-a.ZEV.html"));
    EXPECT_TRUE(fs::is_regular_file(pages / "qc-b.ZEV.html"));
    ASSERT_TRUE(fs::is_regular_file(pages / "qc-a.ZEV-2.html"));
    // The second qc-a.ZEV holds qc-b's 300 epochs: its own page.
    EXPECT_NE(zev::test::readText(pages / "qc-a.ZEV.html"),
              zev::test::readText(pages / "qc-a.ZEV-2.html"));
}

TEST(QcCommand, AFileThatCannotBeReadFailsWhateverTheOthersVerdicts) {
    const fs::path a = synthesize("qc-ok", "--duration 120");
    const CommandRun run = runCommand(
        addQcCommand, "qc",
        {"--min-duration", "100000", a.string(), (zev::test::processDir() / "none.ZEV").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("none.ZEV: no such file"), std::string::npos) << run.err;
    // Text is no receiver log: said so, and the status says it.
    const fs::path text = zev::test::processDir() / "passwd.ZEV";
    zev::test::writeText(text, "root:x:0:0:root:/root:/bin/bash\n");
    const CommandRun notALog = runCommand(addQcCommand, "qc", {text.string()});
    EXPECT_EQ(notALog.status, 1);
    EXPECT_NE(notALog.err.find("passwd.ZEV: not a receiver log"), std::string::npos) << notALog.err;
    EXPECT_NE(run.out.find("shorter than 100000 s"), std::string::npos) << run.out;
    // A report whose verdict is "not good" is still a report made.
    EXPECT_EQ(runCommand(addQcCommand, "qc", {"--min-duration", "100000", a.string()}).status, 0);
}

// Headless Chromium on `page`, with every host unresolvable and every proxy request refused, its
// own background traffic off, and a log of its network events. Returns what the page asked the
// network for: requests that a page started (the browser's own carry no origin).
struct ChromiumRun {
    int status;
    std::string dom;
    std::vector<std::string> pageRequests;
};

ChromiumRun openInChromium(const fs::path& page, const fs::path& screenshot) {
    const fs::path dir = zev::test::scratchDir();
    const fs::path netLog = dir / "net.json", dom = dir / "dom.html";
    const std::string common = fmt::format(
        "/usr/bin/chromium --headless --no-sandbox --disable-gpu --user-data-dir={} "
        "--no-first-run --disable-background-networking --disable-component-update "
        "--disable-sync --disable-extensions --host-resolver-rules='MAP * ~NOTFOUND' "
        "--proxy-server=127.0.0.1:9 --window-size=900,2600 ",
        zev::test::shellQuoted(dir / "profile"));
    const std::string url = zev::test::shellQuoted("file://" + page.string());
    ChromiumRun run{};
    run.status = std::system((common + "--log-net-log=" + zev::test::shellQuoted(netLog) +
                              " --screenshot=" + zev::test::shellQuoted(screenshot) + " " + url +
                              " > /dev/null 2>&1")
                                 .c_str());
    run.status |= std::system(
        (common + "--dump-dom " + url + " > " + zev::test::shellQuoted(dom) + " 2>/dev/null")
            .c_str());
    run.dom = zev::test::readText(dom);
    const auto events = nlohmann::json::parse(zev::test::readText(netLog));
    const int startJob = events["constants"]["logEventTypes"]["URL_REQUEST_START_JOB"];
    for (const auto& event : events["events"]) {
        // A page's requests carry its origin ("null" for a file); the browser's own do not.
        if (event["type"] == startJob && event.contains("params") &&
            event["params"].contains("initiator") &&
            event["params"]["initiator"] != "not an origin") {
            run.pageRequests.push_back(event["params"].value("url", ""));
        }
    }
    return run;
}

// Whether the DOM's <svg id="`plot`"> holds a path with a non-empty "d" that draws.
bool hasDrawnPath(const std::string& dom, const std::string& plot) {
    const std::size_t start = dom.find("<svg id=\"" + plot + "\"");
    const std::size_t end = dom.find("</svg>", start);
    if (start == std::string::npos || end == std::string::npos) {
        return false;
    }
    const std::string svg = dom.substr(start, end - start);
    for (std::size_t at = svg.find("<path"); at != std::string::npos;
         at = svg.find("<path", at + 1)) {
        const std::size_t d = svg.find(" d=\"", at);
        if (d != std::string::npos && d < svg.find('>', at) && d + 5 < svg.size() &&
            (svg[d + 4] == 'M' || svg[d + 4] == 'L') && svg[d + 5] != '"') {
            return true;
        }
    }
    return false;
}

TEST(QcCommand, HtmlReportOpensOfflineInChromiumWithEveryPlotDrawn) {
    if (!fs::exists("/usr/bin/chromium")) {
        GTEST_SKIP() << "needs Debian's chromium";
    }
    const fs::path log = synthesize("qc-html", "--duration 900 --seed 6");
    const fs::path page = zev::test::processDir() / "qc-html.html";
    const CommandRun qc = runCommand(addQcCommand, "qc", {"--html", page.string(), log.string()});
    ASSERT_EQ(qc.status, 0) << qc.err;
    const std::string html = zev::test::readText(page);
    // Nothing to fetch: no address, no script, no outside style or image.
    for (const char* outside :
         {"http:", "https:", "//", "<script", "src=", "href=", "url(", "@import"}) {
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    }

    const fs::path screenshot = zev::test::processDir() / "qc-html.png";
    const ChromiumRun run = openInChromium(page, screenshot);
    ASSERT_EQ(run.status, 0);
    ASSERT_TRUE(fs::exists(screenshot));
    EXPECT_GT(fs::file_size(screenshot), 20000U);
    EXPECT_TRUE(run.pageRequests.empty())
        << run.pageRequests.size() << " requests, such as " << run.pageRequests.front();
    for (const char* plot :
         {"skyplot", "visibility", "satellites-pdop", "code-minus-carrier", "fix-scatter"}) {
        EXPECT_TRUE(hasDrawnPath(run.dom, plot)) << plot;
    }

    // The request check sees a page that does reach out (to hosts that resolve nowhere).
    const fs::path reaching = zev::test::processDir() / "reaching.html";
    zev::test::writeText(reaching,
                         "<!DOCTYPE html><html><body><img src=\"http://qc.invalid/a.png\">"
                         "</body></html>");
    const ChromiumRun control = openInChromium(reaching, zev::test::processDir() / "c.png");
    EXPECT_FALSE(control.pageRequests.empty());
}

}  // namespace
}  // namespace zev::cli
