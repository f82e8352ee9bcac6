// util: the desktop companion of the ZEV receivers. Creates its windows once, in a fixed order,
// shows the main window maximised and runs until the main window closes.
#include "util/firmware/tfprog.h"
#include "util/parameters/parameters_window.h"
#include "util/shell/about_box.h"
#include "util/shell/directory_chooser.h"
#include "util/shell/main_window.h"
#include "util/shell/serial_dialog.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    using zev::util::TFMain;

    QApplication application(argc, argv);
    // The program's title (task bar, dialogs). Not the display name, which Qt would append to
    // every window caption.
    QApplication::setApplicationName(QStringLiteral("Util"));

    TFMain mainWindow;
    auto* about = new zev::util::TFSobre(&mainWindow);
    // Lent to the download window, which opens it when its directory does not exist.
    new zev::util::TFDiretorio(&mainWindow);
    auto* parametersWindow = new zev::util::TFParametros(&mainWindow);
    auto* firmwareUpdate = new zev::util::TFprog(zev::platform::makeSystemPortIo,
                                                 zev::serial::makeSystemPort, &mainWindow);
    auto* serialDialog = new zev::util::TFSerial(&mainWindow);

    mainWindow.setCommand(TFMain::Entry::About, [about] { about->exec(); });
    mainWindow.setCommand(TFMain::Entry::Parameters,
                          [parametersWindow] { parametersWindow->exec(); });
    mainWindow.setCommand(TFMain::Entry::FirmwareUpdate,
                          [firmwareUpdate] { firmwareUpdate->exec(); });
    mainWindow.setCommand(TFMain::Entry::SerialSettings, [serialDialog] { serialDialog->exec(); });
    mainWindow.showMaximized();
    return application.exec();
}
