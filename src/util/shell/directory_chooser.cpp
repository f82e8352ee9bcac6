/*
 * Lets the user pick a directory. A combo box of drive roots, each stored with a trailing '/' as
 * item data, sets the root of a directory-only tree over one QFileSystemModel. setDirectory picks
 * the drive with the longest matching root and selects the path there. directory() reads back the
 * selection, or the drive's root when nothing is selected. Layout changes from background loading
 * scroll back to the selection.
 */
#include "util/shell/directory_chooser.h"

#include "ui_directory_chooser.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace zev::util {

namespace {

// Comparing and sorting paths follows the file system's case rules, which ignore case on Windows.
constexpr Qt::CaseSensitivity kPathCase =
#if defined(Q_OS_WIN)
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

// The drives (Windows) or the root and the mount points (elsewhere), as directories ending
// in '/'; mounts of single files (containers bind some) are left out.
QStringList driveRoots() {
    QStringList roots;
    for (const QFileInfo& drive : QDir::drives()) {
        roots << drive.absoluteFilePath();
    }
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir()) {
            roots << volume.rootPath();
        }
    }
    // With a trailing '/' on every root, setDirectory can compare roots as prefixes, and /media
    // does not match /mediafiles.
    for (QString& root : roots) {
        if (!root.endsWith(QLatin1Char('/'))) {
            root += QLatin1Char('/');
        }
    }
    // A root listed both as a drive and as a mount point appears only once.
    roots.removeDuplicates();
    roots.sort(kPathCase);
    return roots;
}

QString nearestExistingDirectory(const QString& path) {
    QString candidate = QDir::cleanPath(QDir(QDir::fromNativeSeparators(path)).absolutePath());
    // Climbs to the parent until a directory exists. The root is its own parent, which ends the
    // loop. Example: /data/new/sub with only /data existing gives /data.
    while (!QFileInfo(candidate).isDir()) {
        const QString parent = QFileInfo(candidate).path();
        if (parent == candidate) {
            break;
        }
        candidate = parent;
    }
    return candidate;
}

}  // namespace

TFDiretorio::TFDiretorio(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TFDiretorio>()) {
    m_ui->setupUi(this);
    m_model.setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // An empty root path makes the model cover the whole file system, so an index can be had under
    // any drive.
    m_model.setRootPath(QString());
    m_ui->tree->setModel(&m_model);
    for (int column = 1; column < m_model.columnCount(); ++column) {
        m_ui->tree->hideColumn(column);
    }
    connectSignals();
    listDrives();
}

TFDiretorio::~TFDiretorio() = default;

void TFDiretorio::connectSignals() {
    connect(m_ui->drives, &QComboBox::currentIndexChanged, this, &TFDiretorio::handleDriveChanged);
    connect(m_ui->confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_model, &QFileSystemModel::layoutChanged, this, &TFDiretorio::handleTreeLoaded);
}

void TFDiretorio::listDrives() {
    for (const QString& root : driveRoots()) {
        m_ui->drives->addItem(QDir::toNativeSeparators(root), root);
    }
}

void TFDiretorio::handleDriveChanged(int index) {
    const QString root = m_ui->drives->itemData(index).toString();
    m_ui->tree->setRootIndex(m_model.index(root));
    m_ui->tree->setCurrentIndex(QModelIndex());
}

// The model reads and sorts directories in the background: the selection is brought into view
// again each time the directories above it are laid out.
void TFDiretorio::handleTreeLoaded() {
    if (m_ui->tree->currentIndex().isValid()) {
        m_ui->tree->scrollTo(m_ui->tree->currentIndex());
    }
}

void TFDiretorio::setDirectory(const QString& path) {
    const QString directory = nearestExistingDirectory(path);
    const QString withSlash =
        directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/');
    // The drive holding the directory is the one with the longest matching root.
    int drive = -1;
    for (int i = 0; i < m_ui->drives->count(); ++i) {
        const QString root = m_ui->drives->itemData(i).toString();
        // Example: with roots / and /home/, the path /home/ana/ matches both, and /home/ wins
        // because it is longer.
        if (withSlash.startsWith(root, kPathCase) &&
            (drive < 0 || root.size() > m_ui->drives->itemData(drive).toString().size())) {
            drive = i;
        }
    }
    if (drive < 0) {
        return;
    }
    m_ui->drives->setCurrentIndex(drive);
    // Called directly because setCurrentIndex emits no signal when this drive is already current,
    // yet the tree still needs its root and a cleared selection.
    handleDriveChanged(drive);
    const QModelIndex selected = m_model.index(directory);
    // When the directory is the drive's root itself, it stays unselected, and directory() then
    // returns the root from the combo box.
    if (selected != m_ui->tree->rootIndex()) {
        m_ui->tree->setCurrentIndex(selected);
        m_ui->tree->scrollTo(selected);
    }
}

QString TFDiretorio::directory() const {
    const QModelIndex current = m_ui->tree->currentIndex();
    const QString path =
        current.isValid() ? m_model.filePath(current) : m_ui->drives->currentData().toString();
    return QDir::toNativeSeparators(path);
}

}  // namespace zev::util
