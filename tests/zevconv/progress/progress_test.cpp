/*
 * Tests the progress window in a full widget application, which the suite creates once and shares.
 * Each fixture registers the window class and builds a window from that registration. The tests
 * check where the window is centred, how title, text and bar follow the calls, and that every
 * out-of-range or malformed call throws VXAssert and leaves the bar alone.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QScreen>

#include <functional>
#include <memory>

#include "zevconv/errors/errors.h"
#include "zevconv/progress_window/progress_window.h"

namespace zev::conv {
namespace {

class ProgressWindow : public ::testing::Test {
  protected:
    // One QApplication serves the whole suite; it exists before any fixture builds a window and is
    // deleted only after the last test.
    static void SetUpTestSuite() { s_application = new QApplication(s_argc, s_argv); }
    static void TearDownTestSuite() {
        delete s_application;
        s_application = nullptr;
    }

    VProgressBarZEVInit m_registration;
    // Declared after m_registration, so it is built after the registration it takes and destroyed
    // before it.
    VProgressBarZEV m_window{m_registration};

  private:
    static inline int s_argc = 1;
    static inline char s_name[] = "zevconv_progress_tests";
    static inline char* s_argv[] = {s_name, nullptr};
    static inline QApplication* s_application = nullptr;
};

TEST(CentredOrigin, CentresTheWindowOnTheScreen) {
    // The expected points fit a 320 by 90 window centred with the half pixel dropped: (1024 − 320)
    // / 2 = 352, and for the odd screen (1921 − 320) / 2 = 800.5 gives 800.
    EXPECT_EQ(CentredOrigin({1024, 768}, kProgressWindowSize), QPoint(352, 339));
    EXPECT_EQ(CentredOrigin({1921, 1081}, kProgressWindowSize), QPoint(800, 495));
}

TEST_F(ProgressWindow, ShowsACentredWindowWithCaptionTextAndBar) {
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_EQ(m_window.size(), kProgressWindowSize);
    EXPECT_EQ(m_window.pos(), CentredOrigin(QGuiApplication::primaryScreen()->geometry().size(),
                                            kProgressWindowSize));

    EXPECT_TRUE(m_window.SetTitle("Convertendo arquivo"));
    m_window.SetText("/data/SITE1.ZEV");
    EXPECT_EQ(m_window.windowTitle(), QStringLiteral("Convertendo arquivo"));
    EXPECT_EQ(m_window.text(), QStringLiteral("/data/SITE1.ZEV"));

    EXPECT_TRUE(m_window.Begin());
    EXPECT_EQ(m_window.progress(), 0);
    EXPECT_TRUE(m_window.SetProgress(37));
    EXPECT_EQ(m_window.progress(), 37);
    EXPECT_TRUE(m_window.End());
    EXPECT_EQ(m_window.progress(), 100);
}

TEST_F(ProgressWindow, RefusesValuesOutOfRangeAndLeavesTheBar) {
    VWaitAbstract& progress = m_window;
    // Both ends of the range are accepted and shown exactly.
    for (const int percent : {0, 100}) {
        EXPECT_TRUE(progress.SetProgress(percent));
        EXPECT_EQ(m_window.progress(), percent);
    }
    // The bar is set to 50 so that each rejected call below can be seen not to move it.
    progress.SetProgress(50);
    // The calls pass a percent outside 0 to 100, an extra argument Begin, End, SetProgress and
    // SetTitle reject when non-zero, or a null title.
    const std::function<void()> misuses[] = {
        [&] { progress.SetProgress(101); },
        [&] { progress.SetProgress(-1); },
        [&] { progress.SetProgress(60, 1); },
        [&] { progress.Begin(1); },
        [&] { progress.End(2); },
        [&] { progress.SetTitle("x", 1); },
        [&] { progress.SetTitle(nullptr); },
    };
    for (const auto& misuse : misuses) {
        EXPECT_THROW(misuse(), VXAssert);
        EXPECT_EQ(m_window.progress(), 50);
    }
    // The title stays empty because no earlier call set one and the rejected SetTitle calls change
    // nothing.
    EXPECT_TRUE(m_window.windowTitle().isEmpty());
}

TEST_F(ProgressWindow, AConversionInAnApplicationGetsTheWindow) {
    // With a QApplication alive, the factory gives the widget rather than a silent progress.
    const auto progress = CreateConversionProgress();
    EXPECT_NE(dynamic_cast<VProgressBarZEV*>(progress.get()), nullptr);
}

}  // namespace
}  // namespace zev::conv
