// util: the desktop companion of the ZEV receivers. Creates its windows once, in a fixed order,
// shows the main window maximised and runs until the main window closes.
#include "util/converters/zev_to_rinex.h"
#include "util/download/tfdownload.h"
#include "util/firmware/tfprog.h"
#include "util/parameters/parameters_window.h"
#include "util/reports/quality_report.h"
#include "util/shell/about_box.h"
#include "util/shell/directory_chooser.h"
#include "util/shell/main_window.h"
#include "util/shell/rinex_exports.h"
#include "util/shell/serial_dialog.h"
#if defined(ZEV_GDAL)
#include "util/reports/gis_export_window.h"
#endif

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
    auto* chooser = new zev::util::TFDiretorio(&mainWindow);
    auto* download = new zev::util::TFDownload(chooser, nullptr, &mainWindow);
    auto* parametersWindow = new zev::util::TFParametros(&mainWindow);
    auto* firmwareUpdate = new zev::util::TFprog(zev::platform::makeSystemPortIo,
                                                 zev::serial::makeSystemPort, &mainWindow);
    auto* serialDialog = new zev::util::TFSerial(&mainWindow);

    zev::util::TZevToRinex rinex = zev::util::mainWindowRinex();

    zev::util::attachRinexExports(mainWindow, rinex);
    mainWindow.setExport(TFMain::Entry::ExportPloten, [](const QString& path) {
        zev::util::convertToPloten(std::filesystem::path(path.toStdU16String()));
    });
    const zev::util::QualityReport qualityReport;
    mainWindow.setExport(TFMain::Entry::QualityReport,
                         [&qualityReport](const QString& path) { qualityReport.open(path); });
#if defined(ZEV_GDAL)
    auto* gisExport = new zev::util::TFExportGis(&mainWindow);
    mainWindow.setCommand(TFMain::Entry::ExportGis, [gisExport] { gisExport->exec(); });
#endif
    mainWindow.setCommand(TFMain::Entry::Download, [download] { download->exec(); });
    mainWindow.setCommand(TFMain::Entry::About, [about] { about->exec(); });
    mainWindow.setCommand(TFMain::Entry::Parameters,
                          [parametersWindow] { parametersWindow->exec(); });
    mainWindow.setCommand(TFMain::Entry::FirmwareUpdate,
                          [firmwareUpdate] { firmwareUpdate->exec(); });
    mainWindow.setCommand(TFMain::Entry::SerialSettings, [serialDialog] { serialDialog->exec(); });
    mainWindow.showMaximized();
    return application.exec();
}
