/*
 * Gives the program's version text. On Windows the text is read from the running executable's
 * version resource; elsewhere it comes from a constant fixed at build time.
 */
#include "util/shell/version.h"

#if defined(Q_OS_WIN)
#include <windows.h>

#include <vector>
#else
#include "platform/version_info.h"
#endif

namespace zev::util {

#if defined(Q_OS_WIN)

QString programVersion() {
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    // A length equal to MAX_PATH means the path was cut short, so it is not used.
    if (length == 0 || length == MAX_PATH) {
        return {};
    }
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(program, &handle);
    if (size == 0) {
        return {};
    }
    std::vector<BYTE> info(size);
    if (!GetFileVersionInfoW(program, 0, size, info.data())) {
        return {};
    }
    // Each translation is a pair of 16-bit words: language, then code page.
    void* translations = nullptr;
    UINT translationsSize = 0;
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &translations,
                        &translationsSize) ||
        translationsSize < 2 * sizeof(WORD)) {
        return {};
    }
    const auto* pair = static_cast<const WORD*>(translations);
    // Each word becomes four lowercase hex digits, so language 0x0001 with code page 0x0002, for
    // example, gives \StringFileInfo\00010002\FileVersion.
    const QString entry = QStringLiteral("\\StringFileInfo\\%1%2\\FileVersion")
                              .arg(pair[0], 4, 16, QLatin1Char('0'))
                              .arg(pair[1], 4, 16, QLatin1Char('0'));
    void* text = nullptr;
    UINT textLength = 0;
    if (!VerQueryValueW(info.data(), reinterpret_cast<LPCWSTR>(entry.utf16()), &text,
                        &textLength) ||
        textLength == 0) {
        return {};
    }
    // The text is read up to its terminating null and not by textLength.
    return QString::fromWCharArray(static_cast<const wchar_t*>(text));
}

#else

QString programVersion() {
    return QString::fromLatin1(zev::kBuildFileVersion);
}

#endif

}  // namespace zev::util
