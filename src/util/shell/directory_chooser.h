// The directory chooser: a drive selector (on systems without drives, the file system roots
// and mount points) linked to a tree of the chosen drive's directories. "Confirma" closes it
// with Accepted, "Cancela" with Rejected.
#pragma once

#include <QDialog>
#include <QFileSystemModel>
#include <memory>

namespace Ui {
class TFDiretorio;
}

namespace zev::util {

class TFDiretorio : public QDialog {
    Q_OBJECT

  public:
    explicit TFDiretorio(QWidget* parent = nullptr);
    ~TFDiretorio() override;

    // Selects `path`, or its nearest existing parent when it does not exist, on its drive.
    void setDirectory(const QString& path);
    // The selected directory (the drive's root when nothing below it is selected), with the
    // platform's separators.
    QString directory() const;

  private slots:
    void handleDriveChanged(int index);
    void handleTreeLoaded();

  private:
    void connectSignals();
    void listDrives();

    std::unique_ptr<Ui::TFDiretorio> m_ui;
    QFileSystemModel m_model;
};

}  // namespace zev::util
