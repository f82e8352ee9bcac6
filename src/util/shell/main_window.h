// The main window: the menu over an empty work area. On its first showing it shows the splash,
// then completes its caption with the version and applies the settings' first-start rule.
// Each menu entry but "Sair" runs a command that the program attaches; an entry stays disabled
// until its command is attached. "Exportar para GIS..." is in the menu only where GDAL is built.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace Ui {
class TFMain;
}

namespace zev::util {

class TFEntrada;

class TFMain : public QMainWindow {
    Q_OBJECT

  public:
    enum class Entry {
        ExportPloten,
        ExportRinexFull,
        ExportRinexRaw,
        ExportRinex3Full,
        ExportRinex3Raw,
        ExportGis,
        QualityReport,
        Download,
        Parameters,
        SerialSettings,
        About,
        FirmwareUpdate,
    };
    using Command = std::function<void()>;
    using Export = std::function<void(const QString& logPath)>;

    static constexpr std::chrono::milliseconds kSplashTime{2000};

    explicit TFMain(std::chrono::milliseconds splashTime = kSplashTime, QWidget* parent = nullptr);
    ~TFMain() override;

    // Attaches what an entry does and enables it. An error the command throws ends it and is
    // shown in an error dialog.
    void setCommand(Entry entry, Command command);
    // For the entries that work on one file (the Ploten and RINEX exports, the quality report):
    // the command first asks for the file and does nothing when the user cancels.
    void setExport(Entry entry, Export exporter);

  protected:
    void showEvent(QShowEvent* event) override;

  private slots:
    void handleSplashDone();

  private:
    void connectSignals();
    void run(Entry entry);

    std::unique_ptr<Ui::TFMain> m_ui;
    std::map<Entry, QAction*> m_entries;
    std::map<Entry, Command> m_commands;
    std::chrono::milliseconds m_splashTime;
    QTimer m_splashTimer;
    TFEntrada* m_splash = nullptr;
    bool m_started = false;
};

// The file dialog's filter of receiver logs.
inline const QString kLogFileFilter = QStringLiteral("Arquivos Norvath (*.ZEV)");

// Asks for an existing file, by default a receiver log (".ZEV"); empty when the user cancels.
QString chooseLogFile(QWidget* parent, const QString& title,
                      const QStringList& filters = {kLogFileFilter});

}  // namespace zev::util
