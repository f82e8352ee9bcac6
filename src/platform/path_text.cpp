/*
 * Converts between paths, UTF-8 texts and the system code page. On Windows it goes through
 * std::filesystem::path's wide form; elsewhere texts pass through unchanged.
 */
#include "platform/path_text.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace zev::platform {

std::filesystem::path pathFromText(std::string_view utf8) {
    // Reinterpreting the bytes as char8_t makes path read them as UTF-8 on every system.
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string textFromSystemCodePage(const char* text) {
    if (text == nullptr) {
        return {};
    }
#if defined(_WIN32)
    // This first call only measures. The length includes the terminating null, so 1 or less means
    // an empty text or a failed conversion.
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 1) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    // Drops the terminating null that the conversion wrote.
    wide.resize(static_cast<std::size_t>(length - 1));
    return std::filesystem::path(wide).string();
#else
    return text;
#endif
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
#if defined(_WIN32)
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count); wide != nullptr) {
        std::vector<std::string> arguments;
        for (int i = 0; i < count; ++i) {
            arguments.push_back(std::filesystem::path(wide[i]).string());
        }
        LocalFree(wide);
        return arguments;
    }
#endif
    // Reached on systems other than Windows, and on Windows when the wide command line cannot be
    // split.
    return {argv, argv + argc};
}

}  // namespace zev::platform
