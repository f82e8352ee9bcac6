/*
 * Checks that ResolveWeek reads the Initial Week setting only once: with 3000, week 150 resolves
 * to 3222 (150 + 3·1024), and a later -1 changes nothing.
 */
#include <gtest/gtest.h>

#include "platform/settings.h"
#include "zevconv/errors/week.h"
#include "zevconv/errors/week_setting.h"

namespace zevconv {
namespace {

TEST(ProcessWeekResolution, ReadsInitialWeekOnceOnFirstUse) {
    const auto store = zev::platform::openUserStore(QStringLiteral("Quenor/GPS Time"));
    store->setValue(kInitialWeekKey, QStringLiteral("3000"));
    store->sync();
    EXPECT_EQ(ResolveWeek(150), 3222);

    store->setValue(kInitialWeekKey, QStringLiteral("-1"));
    store->sync();
    EXPECT_EQ(ResolveWeek(150), 3222);

    store->remove(kInitialWeekKey);
}

}  // namespace
}  // namespace zevconv
