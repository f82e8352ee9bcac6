/*
 * Checks that ResolveWeek takes the initial-week setting from the user store once, on its first
 * use in the process.
 */
#include <gtest/gtest.h>

#include "gnss/week.h"
#include "platform/settings.h"

namespace zev::gnss {
namespace {

TEST(ProcessWeekResolution, ReadsInitialWeekOnceOnFirstUse) {
    const auto store = platform::openUserStore(QString::fromLatin1(kWeekSettingStore));
    store->setValue(kInitialWeekKey, QStringLiteral("3000"));
    store->sync();
    // 3222 = 150 + 3 × 1024, the first week of that form not below 3000.
    EXPECT_EQ(ResolveWeek(150), 3222);

    // Were this read, -1 would switch resolution off.
    store->setValue(kInitialWeekKey, QStringLiteral("-1"));
    store->sync();
    EXPECT_EQ(ResolveWeek(150), 3222);

    store->remove(kInitialWeekKey);
}

}  // namespace
}  // namespace zev::gnss
