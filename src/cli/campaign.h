// A campaign: many receiver logs converted by one command on several threads. Each log's
// messages are held until it and every log before it are done, so the output reads as if the
// logs had been converted one after the other; one bar on the terminal shows the whole campaign.
#pragma once

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zev::cli {

// What one log's conversion prints, in the order it said it.
class LogReport {
  public:
    template <typename... T>
    void out(fmt::format_string<T...> format, T&&... args) {
        m_lines.push_back({stdout, fmt::format(format, std::forward<T>(args)...)});
    }
    template <typename... T>
    void err(fmt::format_string<T...> format, T&&... args) {
        m_lines.push_back({stderr, fmt::format(format, std::forward<T>(args)...)});
    }
    void fail() { m_failed = true; }
    bool failed() const { return m_failed; }
    void print() const;

    // A last step of the log's conversion, taken when its turn comes: in input order, one log at
    // a time, before its lines are printed (a conversion gives its files their names there, so
    // that the first of two logs whose names come out the same keeps them). It may add lines; an
    // exception fails the log.
    void atItsTurn(std::function<void(LogReport& report)> step) { m_turn = std::move(step); }
    // Takes that step, if any; `command` and `log` lead the message of an exception.
    void takeTurn(std::string_view command, const std::string& log);
    // Runs `work`; an exception fails the log with its message after `command` and `log`.
    void runFailing(std::string_view command, const std::string& log,
                    const std::function<void()>& work);

  private:
    struct Line {
        std::FILE* stream;
        std::string text;
    };
    std::vector<Line> m_lines;
    bool m_failed = false;
    std::function<void(LogReport& report)> m_turn;
};

class CampaignOutput;

// One log's share of the campaign's bar; used by that log's converting thread alone.
class LogProgress {
  public:
    LogProgress(CampaignOutput& output, std::size_t log) : m_output(output), m_log(log) {}
    void percentDone(int percent);

  private:
    CampaignOutput& m_output;
    std::size_t m_log;
    int m_percent = -1;  // the last one passed on: the campaign hears of changes only
};

struct CampaignLog {
    std::string path;
    // Logs whose outputs land on the same files (the same log given twice) are converted one
    // after the other in input order, so that no two threads write one file.
    std::filesystem::path output;
};

// Converts one log: says what happened in `report` (and marks it failed), reports progress to
// `progress`. Runs on a worker thread, at the same time as other logs' conversions: it may share
// with them only what none of them changes. An exception fails the log with its message.
using ConvertOne =
    std::function<void(const CampaignLog& log, LogReport& report, LogProgress& progress)>;

// Converts every log on at most `jobs` threads and prints each log's report in input order;
// `command` ("zev rinex") leads the message of an exception. False when any log failed.
bool runCampaign(const std::vector<CampaignLog>& logs, int jobs, std::string_view command,
                 const ConvertOne& convert);

// Different logs (a log given twice is one) whose outputs, as `outputOf` names them, would be the
// same files: one line each, "A and B would both write OUTPUT". Empty when none clash.
std::vector<std::string> clashingLogs(
    const std::vector<std::string>& logs,
    const std::function<std::filesystem::path(const std::string& log)>& outputOf);

// Prints the clashes for `command` and that nothing was converted; false when there were none.
bool refusedForClashes(std::string_view command, const std::vector<std::string>& clashes);

// The key under which outputs are told apart, as the file system tells names apart (Windows
// ignores case).
std::filesystem::path outputKey(const std::filesystem::path& output);

// `path` made absolute and normal, as far as the file system lets.
std::filesystem::path absoluteNormal(const std::filesystem::path& path);

// Whether two names given on the command line are one log.
bool sameLog(const std::string& a, const std::string& b);
bool sameLog(const std::filesystem::path& a, const std::filesystem::path& b);

// The -j/--jobs option of the converting commands; `jobs` starts as the number of cores.
void addJobsOption(CLI::App& command, int& jobs);

}  // namespace zev::cli
