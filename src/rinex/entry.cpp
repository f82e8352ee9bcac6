// ZEV1ToRinex, the library's exported entry: 32 zero-terminated texts in, no result. The outcome
// goes to the settings store ("Norvath", group "Erros": "MsgSucesso" and "MsgErros"); nothing
// escapes the entry.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "format/text.h"
#include "platform/export.h"
#include "platform/path_text.h"
#include "platform/user_settings.h"
#include "rinex/conversion.h"
#include "rinex/entry_arguments.h"
#include "rinex/entry_window.h"
#include "rinex/export_choice.h"
#include "rinex/rinex_entry.h"

namespace {

using namespace zev::rinex;

constexpr char kSuccess[] = "Arquivo convertido com sucesso.";
constexpr char kPartial[] = "Conversão foi feita parcialmente.\r\n\r\n\r\n";
constexpr char kFailed[] = "Problemas no processamento. Verfique o arquivo ZEV.\r\n\r\n\r\n";

void storeOutcome(const std::optional<std::string>& success, const std::string& errors) {
    // A store that cannot be written is ignored.
    if (success) {
        zev::platform::writeUserText("Norvath", "Erros/MsgSucesso", *success);
    }
    zev::platform::writeUserText("Norvath", "Erros/MsgErros", errors);
}

void runEntry(const EntryTexts& texts) {
    const std::unique_ptr<EntryWindow> window = openEntryWindow();
    std::string logPath = texts.logPath;
    if (zev::text::trimmed(logPath).empty()) {
        if (!window) {
            return;  // no dialog without a user interface: as if cancelled
        }
        logPath = window->chooseLog();
    }
    const std::filesystem::path log = zev::platform::pathFromText(logPath);
    std::error_code error;
    if (logPath.empty() || !std::filesystem::is_regular_file(log, error)) {
        return;
    }

    // Each call reports only its own outcome: nothing is carried over from an earlier call.
    try {
        Options options = optionsFromTexts(texts);
        applyExportChoice(readExportChoice(), options);
        options.conversionTime = localNow();
        Progress silent;
        if (window) {
            window->start(logPath);
        }
        const Summary summary = convert(log, options, window ? *window : silent);
        if (summary.cancelled) {
            storeOutcome(std::nullopt, kPartial);
        } else {
            storeOutcome(kSuccess, "");
        }
    } catch (...) {
        storeOutcome(std::nullopt, kFailed);
    }
    if (window) {
        window->finish();
    }
}

std::string textOf(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

}  // namespace

void ZEV_STDCALL ZEV1ToRinex(
    const char* logPath, const char* points, const char* averages, const char* rawOnly,
    const char* baseStation, const char* minimalHeader, const char* program, const char* runBy,
    const char* markerName, const char* markerNumber, const char* observer, const char* agency,
    const char* receiverNumber, const char* receiverVersion, const char* antennaNumber,
    const char* antennaType, const char* antennaHeight, const char* antennaEast,
    const char* antennaNorth, const char* latitudeDegrees, const char* latitudeMinutes,
    const char* latitudeSeconds, const char* latitudeHemisphere, const char* longitudeDegrees,
    const char* longitudeMinutes, const char* longitudeSeconds, const char* longitudeHemisphere,
    const char* ellipsoidalHeight, const char* reserved1, const char* reserved2,
    const char* comment, const char* antennaFourth) {
    try {
        // The path comes in the system's code page (ANSI on Windows); paths inside are UTF-8.
        // The header texts go into the files byte for byte, as the caller wrote them.
        runEntry({.logPath = zev::platform::textFromSystemCodePage(logPath),
                  .points = textOf(points),
                  .averages = textOf(averages),
                  .rawOnly = textOf(rawOnly),
                  .baseStation = textOf(baseStation),
                  .minimalHeader = textOf(minimalHeader),
                  .program = textOf(program),
                  .runBy = textOf(runBy),
                  .markerName = textOf(markerName),
                  .markerNumber = textOf(markerNumber),
                  .observer = textOf(observer),
                  .agency = textOf(agency),
                  .receiverNumber = textOf(receiverNumber),
                  .receiverVersion = textOf(receiverVersion),
                  .antennaNumber = textOf(antennaNumber),
                  .antennaType = textOf(antennaType),
                  .antennaHeight = textOf(antennaHeight),
                  .antennaEast = textOf(antennaEast),
                  .antennaNorth = textOf(antennaNorth),
                  .latitudeDegrees = textOf(latitudeDegrees),
                  .latitudeMinutes = textOf(latitudeMinutes),
                  .latitudeSeconds = textOf(latitudeSeconds),
                  .latitudeHemisphere = textOf(latitudeHemisphere),
                  .longitudeDegrees = textOf(longitudeDegrees),
                  .longitudeMinutes = textOf(longitudeMinutes),
                  .longitudeSeconds = textOf(longitudeSeconds),
                  .longitudeHemisphere = textOf(longitudeHemisphere),
                  .ellipsoidalHeight = textOf(ellipsoidalHeight),
                  .reserved1 = textOf(reserved1),
                  .reserved2 = textOf(reserved2),
                  .comment = textOf(comment),
                  .antennaFourth = textOf(antennaFourth)});
    } catch (...) {
        // Nothing leaves the entry; a failure before the conversion leaves no outcome.
    }
}
