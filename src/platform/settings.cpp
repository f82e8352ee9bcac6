#include "platform/settings.h"

namespace zev::platform {

std::unique_ptr<QSettings> openUserStore(const QString& path) {
#if defined(Q_OS_WIN)
    QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\") + path;
    key.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return std::make_unique<QSettings>(key, QSettings::NativeFormat);
#else
    const auto slash = path.indexOf(QLatin1Char('/'));
    const QString organisation = slash < 0 ? path : path.left(slash);
    const QString application = slash < 0 ? QString() : path.mid(slash + 1);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, organisation,
                                       application);
#endif
}

}  // namespace zev::platform
