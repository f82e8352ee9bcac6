// The per-user settings store on Windows without Qt: the registry under
// HKEY_CURRENT_USER\Software, in the same keys and as the same text values (REG_SZ) that the Qt
// store writes there, so the utility, the libraries and `zev` share their settings.
#include <windows.h>

#include <filesystem>

#include "platform/path_text.h"
#include "platform/user_settings.h"

namespace zev::platform {

namespace {

std::wstring wide(std::string_view utf8) {
    return pathFromText(utf8).wstring();
}

// "Norvath" and "Erros/MsgSucesso" give the key "Software\Norvath\Erros" and the value
// "MsgSucesso".
struct RegistryPlace {
    std::wstring key;
    std::wstring value;
};

RegistryPlace placeOf(std::string_view storePath, std::string_view name) {
    std::string key = "Software/" + std::string(storePath);
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
        key += '/';
        key += name.substr(0, slash);
        name.remove_prefix(slash + 1);
    }
    std::wstring wideKey = wide(key);
    for (wchar_t& c : wideKey) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return {wideKey, wide(name)};
}

}  // namespace

std::optional<std::string> readUserText(std::string_view storePath, std::string_view key) {
    const RegistryPlace place = placeOf(storePath, key);
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, place.key.c_str(), place.value.c_str(), RRF_RT_REG_SZ,
                     nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, place.key.c_str(), place.value.c_str(), RRF_RT_REG_SZ,
                     nullptr, text.data(), &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    text.resize(wcslen(text.c_str()));
    return std::filesystem::path(text).string();
}

void writeUserText(std::string_view storePath, std::string_view key, std::string_view value) {
    const RegistryPlace place = placeOf(storePath, key);
    const std::wstring text = wide(value);
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, place.key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &handle, nullptr) != ERROR_SUCCESS) {
        return;
    }
    RegSetValueExW(handle, place.value.c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

}  // namespace zev::platform
