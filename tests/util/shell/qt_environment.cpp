// One QApplication for the whole test program (the offscreen platform, set by the test
// environment), created before the first test. The settings store gets a folder of its own, as
// other test programs running at the same time write to the shared one.
#include "test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <memory>

namespace {

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        const auto config = zev::test::binaryDir() / "test-home" / "util_shell" / "config";
        std::filesystem::create_directories(config);
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.string()));
        m_application = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_application.reset(); }

  private:
    int m_argc = 1;
    char m_name[16] = "util_shell";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_application;
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
