/*
 * Converts many logs on worker threads while printing each log's report as if they had run one
 * after the other. runCampaign groups the logs by output key, and workers take whole groups from
 * an atomic counter. Each log's conversion runs through convertReported, which passes a LogReport
 * and a LogProgress to the caller's ConvertOne. CampaignOutput then stores each finished report
 * and, under one mutex, prints every report whose predecessors are all printed, taking each
 * report's turn step first. The rest are helpers the converting commands use before a campaign:
 * they find clashing outputs, refuse to run when there are clashes, and add the --jobs option.
 */
#include "cli/campaign.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "cli/progress_bar.h"
#include "platform/path_text.h"

namespace zev::cli {

// Each line goes to the stream it was recorded for, in recording order.
void LogReport::print() const {
    for (const Line& line : m_lines) {
        std::fputs(line.text.c_str(), line.stream);
        // Flushed line by line, so that what goes to stdout and to stderr keeps its order
        // when both reach one file.
        std::fflush(line.stream);
    }
}

// A std::exception adds an error line with its message and fails the report; anything else thrown
// gives "unknown error". Either way the exception does not leave this call, so the worker thread
// keeps going.
void LogReport::runFailing(std::string_view command, const std::string& log,
                           const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        err("{}: {}: {}\n", command, log, e.what());
        fail();
    } catch (...) {
        err("{}: {}: unknown error\n", command, log);
        fail();
    }
}

void LogReport::takeTurn(std::string_view command, const std::string& log) {
    if (m_turn) {
        // std::exchange hands the step over and clears m_turn before the step runs, so a second
        // takeTurn does nothing.
        const std::function<void(LogReport&)> step = std::exchange(m_turn, nullptr);
        runFailing(command, log, [&] { step(*this); });
    }
}

// What the campaign shows: the bar (on a terminal) and the logs' reports in input order. Every
// worker thread reports here; one lock keeps the bar and the reports' lines apart.
class CampaignOutput {
  public:
    // The bar's label is the log's path when there is one log, otherwise "0/N logs". Every report
    // slot starts empty.
    CampaignOutput(const std::vector<CampaignLog>& logs, std::string_view command, bool terminal)
        : m_logs(logs),
          m_command(command),
          m_terminal(terminal),
          m_bar(logs.size() == 1 ? logs.front().path : fmt::format("0/{} logs", logs.size())),
          m_percents(logs.size(), 0),
          m_reports(logs.size()) {}

    void percentDone(std::size_t log, int percent) {
        if (!m_terminal) {
            return;
        }
        const std::lock_guard lock(m_mutex);
        // m_percentSum stays the sum of all logs' percents, so the bar's value is their mean. For
        // example, three logs at 100, 50 and 0 give 150 / 3 = 50.
        m_percentSum += percent - m_percents[log];
        m_percents[log] = percent;
        draw();
    }

    // Takes the report of a log that is done and prints every report whose turn has come.
    void finished(std::size_t log, LogReport report) {
        const std::lock_guard lock(m_mutex);
        // A finished log counts as 100 % even if it never reported progress, and even off a
        // terminal, so the sum stays consistent.
        m_percentSum += 100 - m_percents[log];
        m_percents[log] = 100;
        m_reports[log] = std::move(report);
        ++m_finished;
        if (m_logs.size() > 1) {
            m_bar.setLabel(fmt::format("{}/{} logs", m_finished, m_logs.size()));
        }
        // The bar is cleared before reports print, so its line does not mix with theirs. It is
        // redrawn only while logs remain.
        m_bar.clear();
        // Prints the run of stored reports from m_printed on and stops at the first gap. For
        // example, if log 2 finishes first it waits; when log 0 finishes, 0 prints; when log 1
        // finishes, 1 and 2 print.
        for (; m_printed < m_reports.size() && m_reports[m_printed]; ++m_printed) {
            LogReport& turn = *m_reports[m_printed];
            turn.takeTurn(m_command, m_logs[m_printed].path);
            // Read after takeTurn, since the turn step may fail the log.
            m_failed = m_failed || turn.failed();
            turn.print();
            m_reports[m_printed].reset();
        }
        if (m_finished < m_logs.size()) {
            draw();
        }
    }

    bool failed() const { return m_failed; }

  private:
    // Under the lock.
    void draw() {
        if (!m_terminal) {
            return;
        }
        // Integer mean of the logs' percents.
        m_bar.show(static_cast<int>(m_percentSum / static_cast<long>(m_logs.size())));
    }

    // A reference: the logs vector must outlive this object, as runCampaign's parameter does.
    const std::vector<CampaignLog>& m_logs;
    const std::string_view m_command;
    const bool m_terminal;
    std::mutex m_mutex;
    ProgressBar m_bar;
    std::vector<int> m_percents;
    long m_percentSum = 0;
    std::vector<std::optional<LogReport>> m_reports;  // done, not yet printed
    // Index of the next report to print; all reports before it have been printed and freed.
    std::size_t m_printed = 0;
    std::size_t m_finished = 0;
    bool m_failed = false;
};

void LogProgress::percentDone(int percent) {
    // Only changes reach the campaign, which saves taking its lock. m_percent starts at -1, so
    // even a first 0 is passed on.
    if (percent != m_percent) {
        m_percent = percent;
        m_output.percentDone(m_log, percent);
    }
}

// On Windows, names differing only in case give one key; for example, Out.OBS and out.obs collide.
// Elsewhere the path is the key as it is.
std::filesystem::path outputKey(const std::filesystem::path& output) {
#if defined(_WIN32)
    std::wstring name = output.native();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return name;
#else
    return output;
#endif
}

namespace {

// The logs' indices, those of one output together in input order; groups in the order of their
// first log.
std::vector<std::vector<std::size_t>> groupsByOutput(const std::vector<CampaignLog>& logs) {
    std::vector<std::vector<std::size_t>> groups;
    std::map<std::filesystem::path, std::size_t> groupOfOutput;
    for (std::size_t k = 0; k < logs.size(); ++k) {
        // try_emplace inserts only an unseen key, with the next group's index. For example,
        // outputs A, B, A give groups {0, 2} and {1}.
        const auto [group, isNew] =
            groupOfOutput.try_emplace(outputKey(logs[k].output), groups.size());
        if (isNew) {
            groups.emplace_back();
        }
        groups[group->second].push_back(k);
    }
    return groups;
}

LogReport convertReported(const CampaignLog& log, std::size_t index, std::string_view command,
                          const ConvertOne& convert, CampaignOutput& output) {
    LogReport report;
    // Progress lives only for this conversion. Exceptions end up in the report rather than on the
    // worker thread.
    LogProgress progress(output, index);
    report.runFailing(command, log.path, [&] { convert(log, report, progress); });
    return report;
}

}  // namespace

bool runCampaign(const std::vector<CampaignLog>& logs, int jobs, std::string_view command,
                 const ConvertOne& convert) {
    const std::vector<std::vector<std::size_t>> groups = groupsByOutput(logs);
    // The bar is drawn only when stderr is a terminal.
    CampaignOutput output(logs, command, isatty(fileno(stderr)) != 0);
    std::atomic<std::size_t> nextGroup = 0;
    const auto work = [&] {
        // The atomic post-increment gives each group to exactly one thread. A group's logs run in
        // input order on that thread, so no two threads write one output.
        for (std::size_t group; (group = nextGroup++) < groups.size();) {
            for (const std::size_t index : groups[group]) {
                output.finished(index,
                                convertReported(logs[index], index, command, convert, output));
            }
        }
    };
    {
        std::vector<std::jthread> workers;
        // At least one thread and no more than there are groups. For example, jobs = 8 with 3
        // groups gives 3 threads, and no logs gives none.
        const std::size_t threads =
            std::min(static_cast<std::size_t>(std::max(jobs, 1)), groups.size());
        for (std::size_t k = 0; k < threads; ++k) {
            workers.emplace_back(work);
        }
    }  // the workers are joined here
    // Read only after the jthreads have joined at the end of the block above.
    return !output.failed();
}

std::vector<std::string> clashingLogs(
    const std::vector<std::string>& logs,
    const std::function<std::filesystem::path(const std::string& log)>& outputOf) {
    std::map<std::filesystem::path, std::string> firstByOutput;
    std::vector<std::string> clashes;
    for (const std::string& log : logs) {
        const std::filesystem::path output = absoluteNormal(outputOf(log));
        // The key is taken from the absolute normal form, so relative and absolute spellings of
        // one output meet. The first log named keeps the key.
        const auto [first, isNew] = firstByOutput.try_emplace(outputKey(output), log);
        // A repeat of the same log is not a clash; a different log with the same output is.
        if (!isNew && !sameLog(first->second, log)) {
            clashes.push_back(
                fmt::format("{} and {} would both write {}", first->second, log, output.string()));
        }
    }
    return clashes;
}

bool refusedForClashes(std::string_view command, const std::vector<std::string>& clashes) {
    for (const std::string& clash : clashes) {
        fmt::print(stderr, "{}: {}\n", command, clash);
    }
    // Returns true when something was refused, so callers stop on true.
    if (!clashes.empty()) {
        fmt::print(stderr,
                   "{}: nothing converted; convert logs of one name into different folders\n",
                   command);
    }
    return !clashes.empty();
}

std::filesystem::path absoluteNormal(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::absolute(path, error).lexically_normal();
}

bool sameLog(const std::string& a, const std::string& b) {
    return sameLog(platform::pathFromText(a), platform::pathFromText(b));
}

bool sameLog(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    // The lexical comparison comes first. std::filesystem::equivalent then also matches links to
    // one file; when it fails (for example, a missing file) the error code is set and the result
    // is false.
    return absoluteNormal(a) == absoluteNormal(b) || std::filesystem::equivalent(a, b, error);
}

void addJobsOption(CLI::App& command, int& jobs) {
    // hardware_concurrency may return 0, so the default is at least 1.
    jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    command
        .add_option("-j,--jobs", jobs,
                    "Logs converted at the same time, each on a thread of its own (default: the "
                    "number of cores)")
        ->check(CLI::Range(1, std::numeric_limits<int>::max()).description("POSITIVE"));
}

}  // namespace zev::cli
