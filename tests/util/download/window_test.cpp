// The download window on the offscreen platform against the simulated receiver: the listing it
// shows, a download with the RINEX conversion after each file, a conversion error that stops
// the download with the link's clock running again, the two erase questions, an erase the
// receiver did not do, and "Sair".
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QtTest/QTest>
#include <deque>

#include "platform/settings.h"
#include "sim/receiver/running_receiver.h"
#include "synthesized_logs.h"
#include "test_support.h"
#include "util/download/tfdownload.h"
#include "util/shell/settings.h"

namespace zev::util {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class AnsweredDownload : public TFDownload {
  public:
    AnsweredDownload() : TFDownload(nullptr) {}

    std::deque<bool> answers;
    QStringList questions;
    QStringList errors;

  protected:
    bool ask(QMessageBox::Icon /*icon*/, const QString& question) override {
        questions.push_back(question);
        const bool answer = !answers.empty() && answers.front();
        if (!answers.empty()) {
            answers.pop_front();
        }
        return answer;
    }
    void showErrorMessage(const QString& message) override { errors.push_back(message); }
    QString chooseDirectory(const QString& /*start*/) override { return {}; }
};

class DownloadWindowTest : public ::testing::Test {
  protected:
    DownloadWindowTest() : receiver(test::unpacedReceiver(), test::synthesizedLogs().files) {
        auto store = platform::openUserStore(QStringLiteral("Norvath"));
        store->clear();
        store->sync();
        UtilSettings settings;
        settings.setDevice(QString::fromStdString(receiver->devicePath()));
        settings.setDownloadDirectory(QString::fromStdString(dir.string()));
        settings.setConvertToPloten(false);
        settings.setConvertToRinex(true);
        window.rinex() = downloadWindowRinex(QString::fromStdString(test::binDir().string()));
    }

    QListWidget* list() { return window.findChild<QListWidget*>(); }
    QStringList lines() {
        QStringList texts;
        for (int row = 0; row < list()->count(); ++row) {
            texts.push_back(list()->item(row)->text());
        }
        return texts;
    }
    QPushButton* button(const QString& text) {
        for (auto* b : window.findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }
    void showListed() {
        window.show();
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return button("Apagar Memória")->isEnabled(); }, 10000));
    }

    test::RunningReceiver receiver;
    fs::path dir = test::scratchDir();
    AnsweredDownload window;
};

TEST_F(DownloadWindowTest, ListsDownloadsAndConvertsTheSelectedFiles) {
    showListed();
    EXPECT_EQ(lines(), (QStringList{"ZEV-1-260314          0 Kb", "ZEV-1-260314-A        1 Kb",
                                    "ZEV-1-260314-B      154 Kb"}));
    EXPECT_EQ(window.findChild<QGroupBox*>()->title(), "Arquivos disponíveis (3)");
    // Each synthesized log is dated by the time record right behind its header.
    EXPECT_TRUE(window.errors.isEmpty());

    list()->selectAll();
    window.download();
    const auto& files = test::synthesizedLogs().files;
    for (const auto& [name, index] :
         {std::pair{"ZEV-1-260314", 0}, {"ZEV-1-260314-A", 1}, {"ZEV-1-260314-B", 2}}) {
        EXPECT_EQ(test::readBytes(dir / (std::string(name) + ".ZEV")),
                  test::paddedToBlocks(files[static_cast<std::size_t>(index)]));
    }
    EXPECT_TRUE(fs::exists(dir / "ZEV-1-260314-B.26O"));
    EXPECT_TRUE(fs::exists(dir / "ZEV-1-260314-B.26N"));
    EXPECT_TRUE(window.questions.isEmpty());
    EXPECT_TRUE(button("Descarregar Arquivos")->isEnabled());
}

TEST_F(DownloadWindowTest, ConversionErrorStopsTheDownloadAndTheClockRunsAgain) {
    showListed();
    window.errors.clear();
    window.rinex() = downloadWindowRinex(QString::fromStdString(dir.string()));
    list()->selectAll();
    window.download();
    EXPECT_EQ(window.errors, QStringList{TZevToRinex::kLibraryMissing});
    EXPECT_TRUE(fs::exists(dir / "ZEV-1-260314.ZEV"));
    EXPECT_FALSE(fs::exists(dir / "ZEV-1-260314-A.ZEV"));  // not reached
    EXPECT_TRUE(window.findChild<QTimer*>()->isActive());
    EXPECT_TRUE(button("Descarregar Arquivos")->isEnabled());
}

TEST_F(DownloadWindowTest, MissingFolderIsReportedAndACancelledChooserDownloadsNothing) {
    UtilSettings().setDownloadDirectory(QString::fromStdString((dir / "missing").string()));
    showListed();
    window.errors.clear();
    list()->selectAll();
    window.download();
    EXPECT_EQ(window.errors, QStringList{"Diretório para descarga inexistente !"});
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_TRUE(button("Descarregar Arquivos")->isEnabled());
}

TEST_F(DownloadWindowTest, EraseTheReceiverDidNotDoIsAnError) {
    showListed();
    window.errors.clear();
    receiver->setFaults({.silentErase = true});
    window.answers = {false, true};
    window.eraseMemory();
    EXPECT_EQ(window.errors,
              QStringList{"A memória não foi apagada: o receptor ainda guarda 3 arquivo(s)."});
    EXPECT_EQ(lines().size(), 3);
    EXPECT_TRUE(button("Apagar Memória")->isEnabled());
    EXPECT_TRUE(button("Descarregar Arquivos")->isEnabled());
}

TEST_F(DownloadWindowTest, EraseAsksTwiceAndSairEndsTheConnection) {
    showListed();
    window.answers = {true};  // "return without erasing?" Yes
    window.eraseMemory();
    EXPECT_EQ(window.questions.size(), 1);
    EXPECT_EQ(lines().size(), 3);

    window.answers = {false, true};
    window.eraseMemory();
    EXPECT_EQ(window.questions.size(), 3);
    EXPECT_EQ(window.questions.back(), "Todos os dados serão perdidos. Continuar?");
    EXPECT_EQ(lines(), QStringList{"Nenhum arquivo na memória !"});
    EXPECT_FALSE(button("Descarregar Arquivos")->isEnabled());

    window.exit();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window.isVisible(); }, 2000));
    receiver.stop();
    const auto frames = receiver->frameLog();
    EXPECT_EQ(frames.back(), "K 0");
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "H 0"), 1);
}

}  // namespace
}  // namespace zev::util
