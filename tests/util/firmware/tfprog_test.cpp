// The firmware-update window: its image list, the confirmation asked by the image's first
// character, an update run through the simulated programming target, the abort flag raised by
// "Sair", Esc and a failed update, and the question before a write is stopped.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "../shell/store.h"
#include "sim/isp/isp_target.h"
#include "test_support.h"
#include "util/firmware/tfprog.h"
#include "util/serial/device_name.h"

namespace zev::util {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

using Clock = std::chrono::steady_clock;

// Lends the test's target to the window for one update, and tells when the window let go of
// the port.
class LentTarget : public platform::PortIo {
  public:
    LentTarget(sim::IspTarget& target, Clock::time_point& releasedAt)
        : m_target(target), m_releasedAt(releasedAt) {}
    ~LentTarget() override { m_releasedAt = Clock::now(); }
    LentTarget(const LentTarget&) = delete;
    LentTarget& operator=(const LentTarget&) = delete;
    void PortOut(std::uint16_t address, std::uint8_t value) override {
        m_target.PortOut(address, value);
    }
    std::uint8_t PortIn(std::uint16_t address) override { return m_target.PortIn(address); }

  private:
    sim::IspTarget& m_target;
    Clock::time_point& m_releasedAt;
};

// A serial line on which no loader ever announces itself: a ZEV-A still switched off. It
// tells when it was closed.
class SilentLine : public serial::SerialPort {
  public:
    explicit SilentLine(Clock::time_point& closedAt) : m_closedAt(closedAt) {}
    bool open(const serial::PortSettings& /*settings*/) override { return m_open = true; }
    void close() override {
        if (std::exchange(m_open, false)) {
            m_closedAt = Clock::now();
        }
    }
    bool isOpen() const override { return m_open; }
    std::string errorText() const override { return {}; }
    bool writeByte(std::uint8_t /*byte*/) override { return true; }
    std::optional<std::uint8_t> readByte() override { return std::nullopt; }
    void waitForInput(std::chrono::milliseconds timeout) override {
        std::this_thread::sleep_for(timeout);
    }
    void purge() override {}
    void setFlowControl(serial::FlowControl /*flow*/) override {}
    serial::FlowControl flowControl() const override { return serial::FlowControl::None; }

  private:
    Clock::time_point& m_closedAt;
    bool m_open = false;
};

// Acts on the next modal message box once it is shown; stops waiting when `scope` goes.
void whenMessageShows(QObject& scope, std::function<void(QMessageBox*)> act) {
    auto* poll = new QTimer(&scope);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(box);
        }
    });
    poll->start(10);
}

class TFprogTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_application = new QApplication(s_argc, s_argv); }
    static void TearDownTestSuite() { delete s_application; }

    void SetUp() override {
        test::clearStore();
        window.setImageFolder(QString::fromStdString(dir.string()));
    }

    // An image file as written by the firmware's build: the complement of `image`.
    void writeImage(const std::string& name, const Bytes& image) {
        Bytes file(image.size());
        for (std::size_t i = 0; i < image.size(); ++i) {
            file[i] = static_cast<std::uint8_t>(~image[i]);
        }
        zev::test::writeBytes(dir / name, file);
    }

    // Shows the window, picks `name` in the list and presses "Instalar".
    void install(const QString& name) {
        window.show();
        const auto items = list()->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        list()->setCurrentItem(items.front());
        emit list()->itemClicked(items.front());
        button("Instalar")->click();
    }

    QListWidget* list() { return window.findChild<QListWidget*>(); }
    QString status() { return window.findChild<QLabel*>("status")->text(); }
    int progress() { return window.findChild<QProgressBar*>()->value(); }
    QPushButton* button(const QString& text) {
        for (QPushButton* b : window.findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }

    static inline int s_argc = 1;
    static inline char s_name[] = "util_firmware_window";
    static inline char* s_argv[] = {s_name, nullptr};
    static inline QApplication* s_application = nullptr;

    std::filesystem::path dir = zev::test::scratchDir();
    QObject scope;
    sim::IspTarget target;
    int updates = 0;
    Clock::time_point releasedAt{};
    TFprog::SerialPorts serialLine = serial::makeSystemPort;
    TFprog window{[this] {
                      ++updates;
                      return std::make_unique<LentTarget>(target, releasedAt);
                  },
                  [this] { return serialLine(); }};
};

TEST_F(TFprogTest, ListsTheFoldersImagesAndWaitsForAChoice) {
    for (const char* name : {"2B.ZEF", "1A.ZEF", "3C.zef", "NOTES.TXT", "1A.ZEV"}) {
        zev::test::writeText(dir / name, "x");
    }
    window.show();
    EXPECT_EQ(window.windowTitle(), "Atualização de firmware");
    QStringList listed;
    for (int i = 0; i < list()->count(); ++i) {
        listed << list()->item(i)->text();
    }
    EXPECT_EQ(listed, (QStringList{"1A.ZEF", "2B.ZEF", "3C.zef"}));
    EXPECT_FALSE(button("Instalar")->isEnabled());
    EXPECT_EQ(status(), "Aguardando...");
    emit list()->itemClicked(list()->item(0));
    EXPECT_TRUE(button("Instalar")->isEnabled());
}

// "1" and "2" ask their own question first; Cancel leaves everything as it was. Any other
// first character does nothing at all.
TEST_F(TFprogTest, InstalarAsksByTheImagesFirstCharacter) {
    struct Case {
        QString name;
        QString title;  // empty: no question
        QString text;
    };
    const Case cases[] = {
        {"1A.ZEF", "Atualização de firmware ZEV-1",
         "Conecte o cabo de programação e\r\nmantenha o ZEV-1 desligado."},
        {"2A.ZEF", "Atualização de firmware ZEV-A",
         "Conecte o cabo de comunicação e\r\nmantenha o ZEV-A desligado.\r\n\r\nApós precionar "
         "Ok ligue o ZEV-A"},
        {"3A.ZEF", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        writeImage(c.name.toStdString(), Bytes(8192, 0x12));
        window.setImageFolder(QString::fromStdString(dir.string()));
        QString title;
        QString text;
        QObject caseScope;
        whenMessageShows(caseScope, [&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            box->button(QMessageBox::Cancel)->click();
        });
        install(c.name);
        if (c.title.isEmpty()) {
            QTest::qWait(50);
        }
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(updates, 0);
        EXPECT_EQ(status(), "Aguardando...");
        EXPECT_TRUE(list()->isEnabled());
        EXPECT_TRUE(window.isVisible());
    }
}

TEST_F(TFprogTest, InstallsAZev1ImageThroughTheCable) {
    Bytes image(8192);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(i % 251);
    }
    writeImage("1FIRM.ZEF", image);
    whenMessageShows(scope, [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    install("1FIRM.ZEF");
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(target.flash(), image);
    EXPECT_EQ(status(), "Atualização feita com sucesso !");
    EXPECT_EQ(progress(), 100);
    EXPECT_TRUE(list()->isEnabled());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(TFprogTest, FailedUpdateShowsItsMessageAndClosesTheWindow) {
    target = sim::IspTarget({.disturbedByte = 100});
    writeImage("1FIRM.ZEF", Bytes(8192, 0x3C));
    QStringList messages;
    const auto collect = [&](QMessageBox* box) {
        messages << box->text();
        box->accept();
    };
    whenMessageShows(scope, [&](QMessageBox* confirmation) {
        confirmation->button(QMessageBox::Ok)->click();
        whenMessageShows(scope, [&](QMessageBox* failure) {
            collect(failure);
            whenMessageShows(scope, collect);
        });
    });
    install("1FIRM.ZEF");
    // The verify failed after the erase: the receiver is left without firmware.
    EXPECT_EQ(messages, (QStringList{"Erro na atualização !!!",
                                     "Atualização incompleta: o receptor está sem firmware até "
                                     "que a atualização seja repetida."}));
    EXPECT_FALSE(window.isVisible());
}

// Before the receiver's program is erased there is nothing to lose: Esc is "Sair" at once.
// Here the ZEV-A path waits for a loader that never announces itself.
TEST_F(TFprogTest, EscStopsTheUpdateAndClosesThePort) {
    Clock::time_point closedAt{};
    serialLine = [&closedAt] { return std::make_unique<SilentLine>(closedAt); };
    writeImage("2FIRM.ZEF", Bytes(1000, 0x3C));
    Clock::time_point escAt{};
    whenMessageShows(scope, [&](QMessageBox* box) {
        box->button(QMessageBox::Ok)->click();
        QTimer::singleShot(200, [&] {
            escAt = Clock::now();
            QTest::keyClick(&window, Qt::Key_Escape);
        });
        // A window that ignored the Esc would wait for the loader for ever.
        QTimer::singleShot(3000, &scope, [&] { window.close(); });
    });
    install("2FIRM.ZEF");
    ASSERT_NE(escAt, Clock::time_point{});
    EXPECT_FALSE(window.isVisible());
    ASSERT_NE(closedAt, Clock::time_point{});
    EXPECT_LT(closedAt - escAt, 1s);
    EXPECT_EQ(status(), "Ligue agora o ZEV-A");
}

// Once the program is erased, Esc and "Sair" ask first while the write goes on: "Não" lets it
// go on, "Sim" stops it within a second, releases the port and says that the receiver has no
// firmware.
TEST_F(TFprogTest, StoppingAWriteAsksFirstAndSaysTheReceiverHasNoFirmware) {
    target = sim::IspTarget({.writeTime = 4ms});  // 8192 writes: half a minute if left alone
    writeImage("1FIRM.ZEF", Bytes(8192, 0x3C));
    const QString question =
        QString::fromUtf8(firmware::kStopWriteQuestion.data(), firmware::kStopWriteQuestion.size());
    const QString withoutFirmware = QString::fromUtf8(firmware::kWithoutFirmwareStatus.data(),
                                                      firmware::kWithoutFirmwareStatus.size());
    QStringList asked;
    std::size_t instructionsWhenKept = 0;
    std::size_t instructionsWhenAskedAgain = 0;
    Clock::time_point stoppedAt{};
    QString warning;
    const auto answer = [&](QMessageBox* box, const QString& text) {
        asked << box->text();
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == text) {
                b->click();
                return;
            }
        }
        ADD_FAILURE() << "no answer " << text.toStdString();
    };
    whenMessageShows(scope, [&](QMessageBox* confirmation) {
        confirmation->button(QMessageBox::Ok)->click();
        QTimer::singleShot(300, [&] { QTest::keyClick(&window, Qt::Key_Escape); });
        whenMessageShows(scope, [&](QMessageBox* first) {
            answer(first, "Não");
            instructionsWhenKept = target.instructions().size();
            QTimer::singleShot(500, [&] { button("Sair")->click(); });
            whenMessageShows(scope, [&](QMessageBox* second) {
                instructionsWhenAskedAgain = target.instructions().size();
                stoppedAt = Clock::now();
                answer(second, "Sim");
                whenMessageShows(scope, [&](QMessageBox* report) {
                    warning = report->text();
                    report->accept();
                });
            });
        });
    });
    install("1FIRM.ZEF");
    EXPECT_EQ(asked, (QStringList{question, question}));
    EXPECT_GT(instructionsWhenAskedAgain, instructionsWhenKept + 50);  // the writes went on
    EXPECT_FALSE(window.isVisible());
    ASSERT_NE(stoppedAt, Clock::time_point{});
    EXPECT_LT(releasedAt - stoppedAt, 1s);
    EXPECT_EQ(warning, withoutFirmware);
    EXPECT_EQ(status(), withoutFirmware);
    EXPECT_EQ(target.lostWrites(), 0u);
}

TEST_F(TFprogTest, SerialDeviceComesFromTheSettingsWhenShown) {
    struct Case {
        const char* port;
        const char* device;
        std::string expected;
    };
    const Case cases[] = {
        {"2", "", serial::resolveDeviceName("COM3")},
        {"9", "", serial::resolveDeviceName("COM3")},  // out of range: the previous port stays
        {"0", "/dev/ttyUSB0", "/dev/ttyUSB0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        test::writeRaw("Porta Serial", c.port);
        test::writeRaw("Dispositivo", c.device);
        window.show();
        EXPECT_EQ(window.serialDevice(), c.expected);
        window.hide();
    }
}

}  // namespace
}  // namespace zev::util
