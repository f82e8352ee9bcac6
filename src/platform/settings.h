// The per-user settings store. On Windows it is the registry under HKEY_CURRENT_USER\Software;
// elsewhere a native settings file in the user's config folder ("Norvath" becomes
// ~/.config/Norvath.conf, "Quenor/GPS Time" becomes ~/.config/Quenor/GPS Time.conf).
#pragma once

#include <QSettings>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zev::platform {

// Opens the store at `path` below Software, with '/' between the levels: "Norvath" for the
// utility and the RINEX library, "Quenor/GPS Time" for the converter's week setting.
std::unique_ptr<QSettings> openUserStore(const QString& path);

// The value under `key` when it is stored as a text; nullopt for a missing value or any other
// type (a number or a list written by another program is not taken for a text).
std::optional<std::string> textValue(const QSettings& store, std::string_view key);

}  // namespace zev::platform
