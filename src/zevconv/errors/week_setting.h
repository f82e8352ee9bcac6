// Reading the "Initial Week" setting of the week resolution.
#pragma once

#include <QSettings>
#include <optional>
#include <string>

namespace zevconv {

inline constexpr char kInitialWeekKey[] = "Initial Week";

// The "Initial Week" value of `store` when it holds one of text type; nullopt otherwise.
std::optional<std::string> ReadInitialWeekSetting(const QSettings& store);

}  // namespace zevconv
