// The download window "Descarga de arquivos": lists the receiver's files on activation,
// downloads the selected ones into the download folder (converting each when the boxes say
// so, and opening its quality report), erases the receiver's memory, and ends the connection with
// "Sair". The port is open only while the window is shown; a 100 ms timer is the clock of every
// link timeout. Every way out
// ("Sair", Esc, the close button, quitting the program) raises the link's abort flag: the
// running listing, download or erase ends at its next link primitive, then the connection is
// hung up (K when the receiver still answers) and the port closed.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <memory>
#include <optional>

#include "util/converters/zev_to_rinex.h"
#include "util/download/download.h"
#include "util/download/listing.h"
#include "util/link/link.h"
#include "util/link/session.h"
#include "util/reports/quality_report.h"

namespace Ui {
class TFDownload;
}

namespace zev::util {

class TFDiretorio;

class TFDownload : public QDialog, private link::LinkReporter, private DownloadObserver {
    Q_OBJECT

  public:
    // `chooser` is the program's directory chooser; `port` the serial port to use (the
    // system's when null).
    explicit TFDownload(TFDiretorio* chooser, std::unique_ptr<serial::SerialPort> port = nullptr,
                        QWidget* parent = nullptr);
    ~TFDownload() override;

    // The RINEX binding used after each file (its library folder may be set for tests).
    TZevToRinex& rinex() { return m_rinex; }
    // The quality report opened after each file when the box says so (its opener may be set
    // for tests).
    QualityReport& qualityReport() { return m_qualityReport; }

  public slots:
    void download();
    void eraseMemory();
    void exit();

  protected:
    void showEvent(QShowEvent* event) override;
    // Esc, the close button and quitting the program come here.
    void reject() override;
    // Modal questions and messages; tests answer them.
    virtual bool ask(QMessageBox::Icon icon, const QString& question);
    virtual void showErrorMessage(const QString& message);
    // The directory chooser for a missing download folder; empty when cancelled.
    virtual QString chooseDirectory(const QString& start);

  private:
    // Marks a listing, download or erase as running for its scope.
    class RunningWork;

    void connectSignals();
    void list();
    void tick();
    void clearStatistics();
    void showSelection();
    void setControlsEnabled(bool enabled);
    // Raises the abort flag and closes the window; the connection is hung up at once, or by
    // the running work once it has ended.
    void leave();
    // Timer stopped, connection hung up, window closed.
    void finish();

    // LinkReporter
    void showError(std::string_view message) override;
    void showStatus(std::string_view text) override;
    void showProgress(int percent) override;
    // DownloadObserver
    bool replaceExisting(const std::filesystem::path& path) override;
    void fileStarted(const ListedFile& file) override;
    void blockRequested(const BlockProgress& progress) override;
    void retransmitted(std::uint32_t count) override;
    void fileDownloaded(const std::filesystem::path& path) override;
    void fileEnded() override;

    std::unique_ptr<Ui::TFDownload> m_ui;
    TFDiretorio* m_chooser;
    std::unique_ptr<serial::SerialPort> m_port;
    QTimer m_timer{this};
    std::uint32_t m_ticks = 0;
    link::Session m_session;
    FileNamer& m_namer;
    TZevToRinex m_rinex = downloadWindowRinex();
    QualityReport m_qualityReport;
    std::string m_portName = "Com1";
    std::vector<ListedFile> m_files;
    bool m_listed = false;
    unsigned m_runningWork = 0;
    // Conversions of the current download that failed, as the status line tells them.
    QStringList m_conversionFailures;
};

}  // namespace zev::util
