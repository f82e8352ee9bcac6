// An outside reader as the judge of converted files: RTKLIB's rnx2rtkp computes single-point
// positions (ionosphere and troposphere corrections off, elevation mask 10 degrees) from a RINEX
// observation and navigation file, compared epoch by epoch with the synthesizer's truth.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zev::test {

inline constexpr double kRtklibTolerance = 2.0;  // [m]

// Whether rnx2rtkp can be run. When it cannot and ZEV_REQUIRE_ORACLES is set (the test
// command installs the reader and sets it), `required` is set: a missing reader is then a
// failure, not a reason to pass quietly.
bool rtklibAvailable(bool& required);

// What is wrong with the solutions of `observation` and `navigation` against the truth file of
// `zevsim log --truth`: epochs without a solution, solutions further than kRtklibTolerance from
// the truth (at most a few of each), or a reader that failed. Empty when every epoch is right.
std::vector<std::string> rtklibPositionErrors(const std::filesystem::path& observation,
                                              const std::filesystem::path& navigation,
                                              const std::filesystem::path& truth,
                                              const std::filesystem::path& workDir);

}  // namespace zev::test
