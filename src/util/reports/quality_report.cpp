/*
 * Puts the quality report page beside the checked file, has qc::writeHtmlReport write it there,
 * then passes the page's file URL to the opener. The opener is QDesktopServices::openUrl unless
 * the second constructor supplies another. A failed check and a refused opener both end in
 * std::runtime_error with a message for the user.
 */
#include "util/reports/quality_report.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <stdexcept>

#include "qc/quality_check.h"

namespace zev::util {

namespace {
std::filesystem::path toPath(const QString& path) {
    // Built from UTF-16, so non-ASCII characters in the path are not passed through a narrow local
    // encoding.
    return std::filesystem::path(path.toStdU16String());
}
}  // namespace

QualityReport::QualityReport() : QualityReport(&QDesktopServices::openUrl) {}

QualityReport::QualityReport(Opener opener) : m_opener(std::move(opener)) {}

QString QualityReport::pagePath(const QString& path) {
    const QFileInfo file(path);
    // completeBaseName drops only the last suffix: /obs/site.24o gives /obs/site-qualidade.html,
    // and a.b.log gives a.b-qualidade.html.
    return file.dir().filePath(file.completeBaseName() + QStringLiteral("-qualidade.html"));
}

QString QualityReport::open(const QString& path) const {
    const QString page = pagePath(path);
    try {
        qc::writeHtmlReport(toPath(path), toPath(page));
    } catch (const std::exception& error) {
        throw std::runtime_error(
            QStringLiteral("Não foi possível gerar o relatório de qualidade de %1:\n%2")
                .arg(QDir::toNativeSeparators(path), QString::fromUtf8(error.what()))
                .toStdString());
    }
    // The page is already written when the opener fails, so the message says where to find it.
    if (!m_opener(QUrl::fromLocalFile(page))) {
        throw std::runtime_error(
            QStringLiteral("O relatório de qualidade foi gravado em %1, mas nenhum navegador o "
                           "abriu.")
                .arg(QDir::toNativeSeparators(page))
                .toStdString());
    }
    return page;
}

}  // namespace zev::util
