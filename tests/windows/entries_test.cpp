// The Windows libraries as the utility uses them: rinex.dll and zevcnvt.dll loaded by name,
// their entries looked up by name and called with paths in the ANSI code page; the result codes,
// the files written and, for ZEV1ToRinex, the outcome left in the registry.
// Usage: windows_entries_test WORK_FOLDER, holding FEATURES.ZEV (a log with features),
// RAWONLY.ZEV (raw measurements only) and a folder with accents in its name holding SÍTIO.ZEV.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "rinex/rinex_entry.h"
#include "zevconv/driver/convert_entry.h"

namespace fs = std::filesystem;

namespace {

using ConvertEntry = decltype(&ConvertZEVtoPloten);

constexpr std::int32_t kFileNotFound = static_cast<std::int32_t>(0x80030002);
const wchar_t* const kAccentedFolder = L"Medi\u00e7\u00f5es S\u00e3o Jo\u00e3o";
const wchar_t* const kAccentedLog = L"S\u00cdTIO.ZEV";

int g_passed = 0;
int g_failed = 0;

void check(bool condition, const std::string& what) {
    if (condition) {
        ++g_passed;
    } else {
        ++g_failed;
        std::printf("FAILED: %s\n", what.c_str());
    }
}

// The entry `name` of `library` as a `Pointer`, as the utility's bindings look it up.
template <typename Pointer>
Pointer entryOf(HMODULE library, const char* name) {
    // Through void*: GetProcAddress's own function type fits no entry.
    return reinterpret_cast<Pointer>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// `path` in the ANSI code page, as the utility passes it; nothing when the code page lacks one
// of its characters.
std::optional<std::string> ansiPath(const fs::path& path) {
    const std::wstring wide = path.wstring();
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0,
                                         nullptr, &lossy);
    if (size <= 0 || lossy) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, text.data(), size, nullptr,
                        nullptr);
    text.pop_back();
    return text;
}

std::optional<std::wstring> registryText(const wchar_t* name) {
    wchar_t text[512] = {};
    DWORD bytes = sizeof(text);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Norvath\\Erros", name, RRF_RT_REG_SZ, nullptr,
                     text, &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(text);
}

// The utility removes the outcome after every call.
void removeOutcome() {
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Norvath\\Erros");
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

fs::path withExtension(fs::path path, const char* extension) {
    return path.replace_extension(extension);
}

// The two-digit year of the conversion that the RINEX file names carry.
std::string conversionYear() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[3];
    std::snprintf(text, sizeof(text), "%02d", now.wYear % 100);
    return text;
}

// ZEV1ToRinex with the log and the raw-data switch, the rest blank, as the download window.
void callRinex(ZEV1ToRinexEntry& entry, const std::string& log) {
    zev::rinex::EntryTexts texts;
    texts.logPath = log;
    texts.rawOnly = "True";
    texts.program = "Util";
    zev::rinex::callEntry(entry, texts);
}

void checkPloten(ConvertEntry convert, const fs::path& log, bool withPositionsAndFeatures) {
    const std::string name = log.filename().string();
    const std::optional<std::string> ansi = ansiPath(log);
    if (!ansi) {
        check(false, name + ": the ANSI code page lacks a character of the path");
        return;
    }
    const std::int32_t result = convert(ansi->c_str(), ansi->c_str());
    check(result == 0 || result == 4, name + ": ConvertZEVtoPloten gave " + std::to_string(result));
    for (const char* extension : {".GPS", ".OBS", ".ORB"}) {
        check(isFile(withExtension(log, extension)), name + ": no " + extension);
    }
    check(isFile(withExtension(log, ".POS")) == withPositionsAndFeatures,
          name + ": .POS present exactly with positions");
    const std::string project = fileText(withExtension(log, ".GPS"));
    check((project.find("TAG_FILE=") != std::string::npos) == withPositionsAndFeatures,
          name + ": TAG_FILE= in the project exactly with features");
}

void checkRinex(ZEV1ToRinexEntry& entry, const fs::path& log) {
    const std::string name = log.filename().string();
    const std::optional<std::string> ansi = ansiPath(log);
    if (!ansi) {
        check(false, name + ": the ANSI code page lacks a character of the path");
        return;
    }
    removeOutcome();
    callRinex(entry, *ansi);
    const std::string year = conversionYear();
    const fs::path observation = withExtension(log, ("." + year + "O").c_str());
    const fs::path navigation = withExtension(log, ("." + year + "N").c_str());
    check(isFile(observation) && isFile(navigation), name + ": no .yyO or .yyN");
    check(fileText(observation).find("END OF HEADER") != std::string::npos,
          name + ": the observation file has no header");
    check(registryText(L"MsgSucesso") == L"Arquivo convertido com sucesso.",
          name + ": MsgSucesso is not the success text");
    check(registryText(L"MsgErros") == L"", name + ": MsgErros is not empty");
    removeOutcome();
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count != 2) {
        std::printf("usage: windows_entries_test WORK_FOLDER\n");
        return 2;
    }
    const fs::path work = arguments[1];
    LocalFree(arguments);

    // By name, from the program's folder, as the utility finds them beside itself.
    HMODULE rinex = LoadLibraryW(L"rinex.dll");
    HMODULE zevcnvt = LoadLibraryW(L"zevcnvt.dll");
    check(rinex != nullptr && zevcnvt != nullptr, "rinex.dll and zevcnvt.dll load");
    if (rinex == nullptr || zevcnvt == nullptr) {
        std::printf("windows_entries_test: %d passed, %d failed\n", g_passed, g_failed);
        return 1;
    }
    auto* rinexEntry = entryOf<ZEV1ToRinexEntry*>(rinex, "ZEV1ToRinex");
    const auto plotenEntry = entryOf<ConvertEntry>(zevcnvt, "ConvertZEVtoPloten");
    check(rinexEntry != nullptr && plotenEntry != nullptr, "both entries are exported by name");
    if (rinexEntry == nullptr || plotenEntry == nullptr) {
        std::printf("windows_entries_test: %d passed, %d failed\n", g_passed, g_failed);
        return 1;
    }

    // A missing log: its result code, and neither library writes anything.
    const fs::path missing = work / "MISSING.ZEV";
    const std::string missingText = missing.string();
    check(plotenEntry(missingText.c_str(), missingText.c_str()) == kFileNotFound,
          "a missing log gives 0x80030002");
    removeOutcome();
    callRinex(*rinexEntry, missingText);
    check(!registryText(L"MsgSucesso") && !registryText(L"MsgErros"),
          "a missing log leaves no RINEX outcome");
    const std::string year = conversionYear();
    check(!isFile(work / "MISSING.GPS") && !isFile(work / ("MISSING." + year + "O")),
          "a missing log writes no file");

    checkPloten(plotenEntry, work / "FEATURES.ZEV", true);
    checkPloten(plotenEntry, work / "RAWONLY.ZEV", false);
    const fs::path accented = work / kAccentedFolder / kAccentedLog;
    checkPloten(plotenEntry, accented, true);

    checkRinex(*rinexEntry, work / "FEATURES.ZEV");
    checkRinex(*rinexEntry, work / "RAWONLY.ZEV");
    checkRinex(*rinexEntry, accented);

    FreeLibrary(rinex);
    FreeLibrary(zevcnvt);
    std::printf("windows_entries_test: %d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
