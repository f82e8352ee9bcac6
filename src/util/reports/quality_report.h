// The quality report of a session for the utility: checks a receiver log or a RINEX observation
// file, writes the page beside it as NAME-qualidade.html and opens it in the system's browser.
// Beside the file, as the conversions write theirs: the report stays with the session for the
// office, and opening it again needs no new check.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace zev::util {

class QualityReport {
  public:
    // Opens a page; false when nothing could open it. The system's browser by default.
    using Opener = std::function<bool(const QUrl&)>;

    QualityReport();
    explicit QualityReport(Opener opener);

    // Writes and opens the report of `path`; returns the page's path. Throws std::runtime_error
    // with a message for the user when the file cannot be checked, the page cannot be written or
    // nothing opens it.
    QString open(const QString& path) const;

    // Where the report of `path` goes.
    static QString pagePath(const QString& path);

  private:
    Opener m_opener;
};

}  // namespace zev::util
