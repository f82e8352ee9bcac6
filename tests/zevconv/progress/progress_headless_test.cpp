/*
 * Checks that conversion progress shows no window without a widget application, both before any Qt
 * application exists and under a bare QCoreApplication.
 */
#include <gtest/gtest.h>
#include <QCoreApplication>

#include "zevconv/errors/errors.h"
#include "zevconv/progress_window/progress_window.h"

namespace zev::conv {
namespace {

// Registering the window class must fail, and the factory must return a VWaitSilent that accepts
// titles and percentages yet still rejects 101.
void expectNoWindow() {
    try {
        VProgressBarZEVInit registration;
        FAIL() << "a window class was registered";
    } catch (const VXProgressBarZEVException& error) {
        EXPECT_STREQ(error.what(), "Can't register VProgressBarZEV class");
    }
    const auto progress = CreateConversionProgress();
    ASSERT_NE(dynamic_cast<VWaitSilent*>(progress.get()), nullptr);
    EXPECT_TRUE(progress->SetTitle("Convertendo arquivo"));
    EXPECT_TRUE(progress->SetProgress(40));
    EXPECT_THROW(progress->SetProgress(101), VXAssert);
}

TEST(ProgressWithoutWidgets, ShowsNothingAndNeverMakesAWidget) {
    expectNoWindow();
    int argc = 1;
    char name[] = "zevconv_progress_headless_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    expectNoWindow();
}

}  // namespace
}  // namespace zev::conv
