// The firmware-update window: its image list, the confirmation asked by the image's first
// character, an update run through the simulated programming target, and the abort flag
// raised by "Sair" and by a failed update.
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
#include <functional>

#include "../shell/store.h"
#include "sim/isp/isp_target.h"
#include "test_support.h"
#include "util/firmware/tfprog.h"
#include "util/serial/device_name.h"

namespace zev::util {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Lends the test's target to the window for one update.
class LentTarget : public platform::PortIo {
  public:
    explicit LentTarget(sim::IspTarget& target) : m_target(target) {}
    void PortOut(std::uint16_t address, std::uint8_t value) override {
        m_target.PortOut(address, value);
    }
    std::uint8_t PortIn(std::uint16_t address) override { return m_target.PortIn(address); }

  private:
    sim::IspTarget& m_target;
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
    TFprog window{[this] {
                      ++updates;
                      return std::make_unique<LentTarget>(target);
                  },
                  serial::makeSystemPort};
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
    QString message;
    whenMessageShows(scope, [&](QMessageBox* confirmation) {
        confirmation->button(QMessageBox::Ok)->click();
        whenMessageShows(scope, [&](QMessageBox* failure) {
            message = failure->text();
            failure->accept();
        });
    });
    install("1FIRM.ZEF");
    EXPECT_EQ(message, "Erro na atualização !!!");
    EXPECT_FALSE(window.isVisible());
}

TEST_F(TFprogTest, SairStopsARunningUpdate) {
    writeImage("1FIRM.ZEF", Bytes(8192, 0x7F));  // every byte waits 11 ms: a long update
    whenMessageShows(scope, [&](QMessageBox* box) {
        box->button(QMessageBox::Ok)->click();
        QTimer::singleShot(100, [&] { button("Sair")->click(); });
    });
    install("1FIRM.ZEF");
    EXPECT_FALSE(window.isVisible());
    EXPECT_NE(target.flash(), Bytes(8192, 0x7F));
    EXPECT_NE(status(), "Atualização feita com sucesso !");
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
