#include "platform/free_space.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace zev::platform {
namespace {

namespace fs = std::filesystem;

// Which of a run of steps ask the disk, for a first answer and then one that says full.
TEST(FreeSpaceWatch, AsksOnlyWhenTheStepsSinceCouldHaveUsedTheSpace) {
    constexpr std::uintmax_t kStep = FreeSpaceWatch::kStepBytes;
    constexpr std::uintmax_t kReserve = FreeSpaceWatch::kReserve;
    struct Case {
        const char* name;
        std::uintmax_t firstAnswer;
        int stepsWithRoom;  // before the step that finds the disk full
    };
    const std::vector<Case> cases = {
        {"below the reserve: every step asks", kReserve - 1, 1},
        {"the reserve and one step: every step asks", kReserve + kStep, 1},
        {"room for three steps beyond the reserve", kReserve + 3 * kStep + kStep / 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int queries = 0;
        FreeSpaceWatch watch(
            [&](const fs::path& folder) -> std::optional<std::uintmax_t> {
                EXPECT_EQ(folder, fs::path("out"));
                return queries++ == 0 ? c.firstAnswer : 0;
            },
            "out");
        int steps = 0;
        while (watch.HasRoom()) {
            ++steps;
        }
        EXPECT_EQ(steps, c.stepsWithRoom);
        EXPECT_EQ(queries, 2);
    }

    // No answer is no room; asking now ignores what the last answer left.
    std::deque<std::optional<std::uintmax_t>> answers = {std::nullopt, 100 * kReserve, 0};
    FreeSpaceWatch watch(
        [&](const fs::path&) {
            const auto answer = answers.front();
            answers.pop_front();
            return answer;
        },
        "out");
    EXPECT_FALSE(watch.HasRoom());
    EXPECT_TRUE(watch.HasRoom());
    EXPECT_TRUE(watch.HasRoom());
    EXPECT_FALSE(watch.HasRoomNow());
}

}  // namespace
}  // namespace zev::platform
