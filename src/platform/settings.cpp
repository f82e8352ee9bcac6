/*
 * Reads and writes per-user text settings through QSettings. openUserStore maps a store path to a
 * registry key under HKEY_CURRENT_USER\Software on Windows. Elsewhere it splits the path at the
 * first slash into an organisation and an application. readUserText and writeUserText open a fresh
 * store on every call.
 */
#include "platform/settings.h"

#include <exception>

#include "platform/user_settings.h"

namespace zev::platform {

std::unique_ptr<QSettings> openUserStore(const QString& path) {
#if defined(Q_OS_WIN)
    QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\") + path;
    key.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return std::make_unique<QSettings>(key, QSettings::NativeFormat);
#else
    // Example: "Quenor/GPS Time" gives organisation "Quenor" and application "GPS Time"; a path
    // with no slash becomes the organisation alone.
    const auto slash = path.indexOf(QLatin1Char('/'));
    const QString organisation = slash < 0 ? path : path.left(slash);
    const QString application = slash < 0 ? QString() : path.mid(slash + 1);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, organisation,
                                       application);
#endif
}

std::optional<std::string> textValue(const QSettings& store, std::string_view key) {
    const QVariant value =
        store.value(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    // Only values stored as strings count; a number or a list gives nullopt, which callers treat
    // as a missing setting.
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

std::optional<std::string> readUserText(std::string_view storePath, std::string_view key) {
    try {
        const auto store = openUserStore(
            QString::fromUtf8(storePath.data(), static_cast<qsizetype>(storePath.size())));
        return textValue(*store, key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void writeUserText(std::string_view storePath, std::string_view key, std::string_view value) {
    const auto store = openUserStore(
        QString::fromUtf8(storePath.data(), static_cast<qsizetype>(storePath.size())));
    store->setValue(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())),
                    QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    // Flushes at once, so a reader that opens its own store next sees the value.
    store->sync();
}

}  // namespace zev::platform
