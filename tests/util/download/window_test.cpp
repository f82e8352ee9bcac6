// The download window on the offscreen platform against the simulated receiver: the listing it
// shows, a download with the RINEX conversion after each file, a conversion error that stops
// the download with the link's clock running again, failed conversions told in the status line,
// the two erase questions, an erase the receiver did not do, "Sair", every way out in the middle
// of the work, and a window restored from minimised.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest/QTest>
#include <deque>
#include <functional>
#include <optional>

#include "platform/settings.h"
#include "sim/receiver/running_receiver.h"
#include "synthesized_logs.h"
#include "test_support.h"
#include "util/download/tfdownload.h"
#include "util/serial/device_name.h"
#include "util/shell/settings.h"

namespace zev::util {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Stands in for the dialogs. Each question is recorded and answered with the next scripted answer,
// and an empty queue answers No. Errors are collected instead of shown.
class AnsweredDownload : public TFDownload {
  public:
    explicit AnsweredDownload(std::unique_ptr<serial::SerialPort> port = nullptr)
        : TFDownload(nullptr, std::move(port)) {}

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
    // An empty string acts like a cancelled folder chooser, which the missing-folder test relies
    // on.
    QString chooseDirectory(const QString& /*start*/) override { return {}; }
};

QListWidget* listOf(const TFDownload& window) {
    return window.findChild<QListWidget*>();
}

QPushButton* buttonOf(const TFDownload& window, const QString& text) {
    for (auto* b : window.findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

QString statusOf(const TFDownload& window) {
    // The status label is looked up by its object name, so renaming it would break every status
    // check.
    return window.findChild<QLabel*>(QStringLiteral("status"))->text();
}

// Points the window's settings at `receiver`: download into `dir`, convert as told.
void useReceiver(const sim::SimulatedReceiver& receiver, const fs::path& dir, bool ploten,
                 bool rinex) {
    // The user store is cleared and synced before the new settings are written, so values from an
    // earlier test or run cannot leak in.
    auto store = platform::openUserStore(QStringLiteral("Norvath"));
    store->clear();
    store->sync();
    UtilSettings settings;
    settings.setDevice(QString::fromStdString(receiver.devicePath()));
    settings.setDownloadDirectory(QString::fromStdString(dir.string()));
    settings.setConvertToPloten(ploten);
    settings.setConvertToRinex(rinex);
}

class DownloadWindowTest : public ::testing::Test {
  protected:
    // The fixture defaults to RINEX conversion on and Ploten off, with the RINEX library taken
    // from the build's binary directory.
    DownloadWindowTest() : receiver(test::unpacedReceiver(), test::synthesizedLogs().files) {
        useReceiver(*receiver, dir, false, true);
        window.rinex() = downloadWindowRinex(QString::fromStdString(test::binDir().string()));
    }

    QListWidget* list() { return listOf(window); }
    QStringList lines() {
        QStringList texts;
        for (int row = 0; row < list()->count(); ++row) {
            texts.push_back(list()->item(row)->text());
        }
        return texts;
    }
    QPushButton* button(const QString& text) { return buttonOf(window, text); }
    // An enabled erase button is used as the sign that the connection and listing have finished.
    // The wait is bounded by 10 s.
    void showListed() {
        window.show();
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return button("Apagar Memória")->isEnabled(); }, 10000));
    }

    // Members are built in this order before the constructor body runs, so the settings are
    // written after the window object exists but before it is shown.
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
    // download() returns only after the files are written and converted, so they can be checked
    // straight away.
    window.download();
    const auto& files = test::synthesizedLogs().files;
    for (const auto& [name, index] :
         {std::pair{"ZEV-1-260314", 0}, {"ZEV-1-260314-A", 1}, {"ZEV-1-260314-B", 2}}) {
        // Each downloaded .ZEV holds the log padded to whole blocks, not just the bytes of the
        // log.
        EXPECT_EQ(test::readBytes(dir / (std::string(name) + ".ZEV")),
                  test::paddedToBlocks(files[static_cast<std::size_t>(index)]));
    }
    EXPECT_TRUE(fs::exists(dir / "ZEV-1-260314-B.26O"));
    EXPECT_TRUE(fs::exists(dir / "ZEV-1-260314-B.26N"));
    EXPECT_TRUE(window.questions.isEmpty());
    EXPECT_TRUE(button("Descarregar Arquivos")->isEnabled());
}

TEST_F(DownloadWindowTest, QualityReportOpensAfterEachDownloadedFileWhenChosen) {
    // The choice is stored before the window is shown, where the check box is expected to pick it
    // up already checked.
    UtilSettings().setOpenQualityReport(true);
    QList<QUrl> opened;
    // The opener records the page instead of opening it, and returning true reports success.
    window.qualityReport() = QualityReport([&opened](const QUrl& page) {
        opened.push_back(page);
        return true;
    });
    showListed();
    auto* box = window.findChild<QCheckBox*>(QStringLiteral("qualityReport"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Abrir relatório de qualidade");
    EXPECT_TRUE(box->isChecked());

    list()->item(2)->setSelected(true);
    window.download();
    const fs::path page = dir / "ZEV-1-260314-B-qualidade.html";
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(page.string()))});
    EXPECT_NE(test::readText(page).find("<svg"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "ZEV-1-260314-B.26O")) << "the conversions still run";

    // Unchecking the box writes "0" to the store at once, without waiting for the window to close.
    box->click();
    EXPECT_EQ(platform::openUserStore(QStringLiteral("Norvath"))
                  ->value(QStringLiteral("Relatorio Qualidade"))
                  .toString(),
              "0");
    list()->item(2)->setSelected(true);
    window.answers = {true};  // replace the downloaded file
    window.download();
    EXPECT_EQ(opened.size(), 1) << "unchecked: no report";
}

TEST_F(DownloadWindowTest, ConversionErrorStopsTheDownloadAndTheClockRunsAgain) {
    showListed();
    window.errors.clear();
    // The library is now looked up in the scratch folder, where it does not exist, so the first
    // file's conversion fails.
    window.rinex() = downloadWindowRinex(QString::fromStdString(dir.string()));
    list()->selectAll();
    window.download();
    EXPECT_EQ(window.errors, QStringList{TZevToRinex::kLibraryMissing});
    EXPECT_TRUE(fs::exists(dir / "ZEV-1-260314.ZEV"));
    EXPECT_FALSE(fs::exists(dir / "ZEV-1-260314-A.ZEV"));  // not reached
    // After the error the link's timer must run again, otherwise the connection would go quiet.
    EXPECT_TRUE(window.findChild<QTimer*>()->isActive());
    EXPECT_TRUE(button("Descarregar Arquivos")->isEnabled());
}

TEST_F(DownloadWindowTest, MissingFolderIsReportedAndACancelledChooserDownloadsNothing) {
    // The chooser returns empty, so after the error nothing is downloaded.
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
    // With silentErase set, the receiver still holds its 3 files after the erase, and the window
    // must notice this from the listing that follows.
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

    // The first call asked once, and this one asks twice, giving 3 questions in all.
    window.answers = {false, true};
    window.eraseMemory();
    EXPECT_EQ(window.questions.size(), 3);
    EXPECT_EQ(window.questions.back(), "Todos os dados serão perdidos. Continuar?");
    EXPECT_EQ(lines(), QStringList{"Nenhum arquivo na memória !"});
    EXPECT_FALSE(button("Descarregar Arquivos")->isEnabled());

    window.exit();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window.isVisible(); }, 2000));
    // The receiver is stopped first, so its frame log is complete before it is read.
    receiver.stop();
    const auto frames = receiver->frameLog();
    EXPECT_EQ(frames.back(), "K 0");
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "H 0"), 1);
}

// Ploten and RINEX are both on here, and the second file is a byte pattern rather than a log.
TEST(DownloadWindowConversions, ProjectLiesBesideTheLogAndFailuresAreToldInTheStatusLine) {
    const fs::path dir = test::scratchDir();
    // A whole log, and a file that is no log at all.
    test::RunningReceiver receiver(test::unpacedReceiver(), {test::synthesizedLogs().files.back(),
                                                             test::patternFile(3000, 9)});
    useReceiver(*receiver, dir, true, true);
    AnsweredDownload window;
    window.rinex() = downloadWindowRinex(QString::fromStdString(test::binDir().string()));
    window.show();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return buttonOf(window, "Apagar Memória")->isEnabled(); }, 10000));
    QListWidget* list = listOf(window);
    // The name is the first word of a list line.
    const std::string log = list->item(0)->text().section(' ', 0, 0).toStdString();
    const std::string noLog = list->item(1)->text().section(' ', 0, 0).toStdString();
    // The RINEX observation file of the log cannot be written where a folder of its name
    // stands.
    const std::string year = QDate::currentDate().toString(QStringLiteral("yy")).toStdString();
    // A folder takes the name of the observation file, with the current year as its extension, so
    // that RINEX write fails while the Ploten files are still written.
    fs::create_directories(dir / (log + "." + year + "O"));
    list->selectAll();
    window.download();

    for (const char* extension : {".GPS", ".OBS", ".ORB", ".POS", ".TAG"}) {
        EXPECT_TRUE(fs::exists(dir / (log + extension))) << extension;
    }
    // Failures are gathered into one status line after the downloaded message, in list order, each
    // with its reason or code.
    EXPECT_EQ(statusOf(window).toStdString(),
              "Arquivo(s) descarregado(s). Falha na conversão para Rinex 2 de " + log +
                  ".ZEV: Problemas no processamento. Verfique o arquivo ZEV. Falha na conversão "
                  "para Ploten de " +
                  noLog + ".ZEV (código -1).");
    window.exit();
}

TEST_F(DownloadWindowTest, RestoredFromMinimisedKeepsItsConnectionAndReopenedListsAfresh) {
    showListed();
    // The "G 0" frames are counted, which the test treats as status requests.
    const auto statusRequests = [this] {
        const auto frames = receiver->frameLog();
        return std::count(frames.begin(), frames.end(), "G 0");
    };
    const auto requestsAtFirst = statusRequests();
    window.setWindowState(Qt::WindowMinimized);
    window.setWindowState(Qt::WindowNoState);
    QTest::qWait(200);
    // Minimising and restoring must not reconnect, so no new request appears within 200 ms.
    EXPECT_EQ(statusRequests(), requestsAtFirst);
    EXPECT_EQ(lines().size(), 3);
    EXPECT_TRUE(button("Descarregar Arquivos")->isEnabled());

    window.exit();
    ASSERT_FALSE(window.isVisible());
    showListed();
    // Showing the window again after exit connects afresh with exactly one more request and lists
    // the files again.
    EXPECT_EQ(statusRequests(), requestsAtFirst + 1);
    EXPECT_EQ(lines().size(), 3);
}

// Every way out in the middle of the work: the window's loop ends within a second with the
// port closed and no file left behind, and K reaches a receiver that still answers.
TEST(DownloadWindowLeaving, LoopEndsWithinASecondWithThePortClosedAndNoFileLeft) {
    enum class WayOut { Esc, CloseButton, Sair };
    struct Case {
        const char* what;
        WayOut wayOut;
        sim::ReceiverOptions receiver;
        // Starts the work once the files are listed; none for the connection and the listing.
        std::function<void(AnsweredDownload&)> start;
        std::function<bool(const AnsweredDownload&)> leaveNow;
        bool answersK;
    };
    const auto showing = [](const char* status) {
        return [status](const AnsweredDownload& window) { return statusOf(window) == status; };
    };
    // With silenceRate 1 the receiver never answers, so the window stays waiting for the
    // connection.
    sim::ReceiverOptions silent = test::unpacedReceiver();
    silent.faults.silenceRate = 1;
    const std::vector<Case> cases{
        {"waiting for a silent receiver",
         WayOut::Esc,
         silent,
         {},
         showing("Aguardando conexão..."),
         false},
        {"reading the allocation table",
         WayOut::Sair,
         {.memorySize = 8192},
         {},
         showing("Descarregando diretório..."),
         false},
        {"downloading",
         WayOut::CloseButton,
         {},
         [](AnsweredDownload& window) {
             listOf(window)->item(2)->setSelected(true);  // the whole log, 300 blocks
             buttonOf(window, "Descarregar Arquivos")->click();
         },
         // Well under way: some blocks written.
         [](const AnsweredDownload& window) {
             const auto bars = window.findChildren<QProgressBar*>();
             // Leaves once the status shows "Lendo: " and some progress bar has reached 5.
             return statusOf(window).startsWith("Lendo: ") &&
                    std::any_of(bars.begin(), bars.end(),
                                [](const QProgressBar* bar) { return bar->value() >= 5; });
         },
         true},
        {"erasing",
         WayOut::Esc,
         {.memorySize = 8192},
         [](AnsweredDownload& window) {
             // No to returning without erasing, then Yes to losing all data, so the erase itself
             // begins.
             window.answers = {false, true};
             buttonOf(window, "Apagar Memória")->click();
         },
         showing("Apagando memória..."),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, receiver, port and window, so no case sees another's
        // files.
        const fs::path dir = test::scratchDir();
        test::RunningReceiver receiver(c.receiver, test::synthesizedLogs().files);
        useReceiver(*receiver, dir, false, false);
        auto port = serial::makeSystemPort();
        // The window takes ownership of the port, so this pointer is kept to check afterwards that
        // the port was closed.
        const serial::SerialPort* portSeen = port.get();
        AnsweredDownload window(std::move(port));

        // Two timers, as the work started by one runs inside its slot.
        QTimer starter;
        // Polls every 10 ms and starts the work once; the timer stops first, so later ticks during
        // the work cannot start it again.
        QObject::connect(&starter, &QTimer::timeout, [&] {
            if (buttonOf(window, "Apagar Memória")->isEnabled()) {
                starter.stop();
                c.start(window);
            }
        });
        // Cases without a start leave during the connection or the listing.
        if (c.start) {
            starter.start(10);
        }
        std::optional<std::chrono::steady_clock::time_point> leftAt;
        QTimer leaver;
        QObject::connect(&leaver, &QTimer::timeout, [&] {
            // Only the first matching tick leaves, so the one-second limit is measured from the
            // first way out.
            if (leftAt || !c.leaveNow(window)) {
                return;
            }
            leftAt = std::chrono::steady_clock::now();
            switch (c.wayOut) {
                case WayOut::Esc:
                    QTest::keyClick(&window, Qt::Key_Escape);
                    break;
                case WayOut::CloseButton:
                    window.close();
                    break;
                case WayOut::Sair:
                    buttonOf(window, "Sair")->click();
                    break;
            }
        });
        leaver.start(10);
        // A window that is never left still lets the test end.
        QTimer::singleShot(30000, &window, [&window] { window.done(QDialog::Accepted); });

        // Every way out must end the dialog as Rejected; the 30 s fallback ends it as Accepted,
        // which fails here.
        EXPECT_EQ(window.exec(), QDialog::Rejected);
        ASSERT_TRUE(leftAt);
        EXPECT_LT(std::chrono::steady_clock::now() - *leftAt, 1s);
        EXPECT_FALSE(portSeen->isOpen());
        // A download left in the middle must not leave a partial file behind.
        EXPECT_TRUE(fs::is_empty(dir));
        EXPECT_TRUE(window.errors.isEmpty());
        receiver.stop();
        // Only the case marked answersK checks that "K 0" was the last frame.
        if (c.answersK) {
            EXPECT_EQ(receiver->frameLog().back(), "K 0");
        }
    }
}

}  // namespace
}  // namespace zev::util
