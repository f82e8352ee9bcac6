// TFExportGis, "Exportar para GIS": the logs or converted projects to export, the output file,
// its format and coordinate system, the track and the heights on the ground. The choices are
// remembered as they are made. "Exportar" runs the export on a worker thread behind a progress
// dialog and then shows what was written and what was left out.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "export/exporter.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

namespace zev::util {

// A field the export cannot start from; the message is for the user.
struct GisFieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct GisExportRequest {
    std::vector<std::filesystem::path> logs;
    std::filesystem::path target;
    exporter::ExportOptions options;
};

class TFExportGis : public QDialog {
    Q_OBJECT

  public:
    explicit TFExportGis(QWidget* parent = nullptr);

    // The export the fields describe. Throws GisFieldError when a field is missing or wrong.
    GisExportRequest request() const;

    void addLogs(const QStringList& paths);

  public slots:
    // Checks the fields and the target, exports, and shows the result; the window stays open.
    void exportFiles();

  protected:
    void showEvent(QShowEvent* event) override;
    // Modal questions and messages; tests answer them.
    virtual bool ask(const QString& question);
    virtual void showMessage(QMessageBox::Icon icon, const QString& message);

  private:
    void build();
    void chooseLogs();
    void removeSelectedLogs();
    void chooseTarget();
    void showStoredChoices();
    void rememberChoices() const;
    void showCrs(const QString& crs);
    bool lonLatOnly() const;
    void showCrsOfFormat();
    void updateEpsgField();
    QString chosenCrs() const;
    exporter::ExportReport runExport(const GisExportRequest& request);

    QListWidget* m_logs = nullptr;
    QLineEdit* m_target = nullptr;
    QComboBox* m_format = nullptr;
    QComboBox* m_crs = nullptr;
    QLineEdit* m_epsg = nullptr;
    QCheckBox* m_track = nullptr;
    QCheckBox* m_ground = nullptr;
    bool m_showingChoices = false;
};

}  // namespace zev::util
