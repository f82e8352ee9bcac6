// ZEV1ToRinex, the library's exported entry: 32 zero-terminated texts in, no result. The outcome
// goes to the settings store ("Norvath", group "Erros": "MsgSucesso" and "MsgErros"); nothing
// escapes the entry.
#include <QApplication>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "format/text.h"
#include "platform/export.h"
#include "platform/settings.h"
#include "rinex/conversion.h"
#include "rinex/entry_arguments.h"
#include "rinex/rinex_entry.h"
#include "rinex/tfrinex.h"

namespace {

using namespace zev::rinex;

constexpr char kSuccess[] = "Arquivo convertido com sucesso.";
constexpr char kPartial[] = "Conversão foi feita parcialmente.\r\n\r\n\r\n";
constexpr char kFailed[] = "Problemas no processamento. Verfique o arquivo ZEV.\r\n\r\n\r\n";

void storeOutcome(const std::optional<std::string>& success, const std::string& errors) {
    auto store = zev::platform::openUserStore(QStringLiteral("Norvath"));
    if (success) {
        store->setValue(QStringLiteral("Erros/MsgSucesso"), QString::fromUtf8(*success));
    }
    store->setValue(QStringLiteral("Erros/MsgErros"), QString::fromUtf8(errors));
    store->sync();  // a store that cannot be written is ignored
}

void runEntry(const EntryArguments& arguments) {
    std::unique_ptr<TFRinex> window;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        window = std::make_unique<TFRinex>();
    }
    std::string logPath(arguments[0]);
    if (zev::text::trimmed(logPath).empty()) {
        if (!window) {
            return;  // no dialog without a user interface: as if cancelled
        }
        logPath = window->chooseLog().toLocal8Bit().toStdString();
    }
    std::error_code error;
    if (logPath.empty() || !std::filesystem::is_regular_file(logPath, error)) {
        return;
    }

    // Each call reports only its own outcome: nothing is carried over from an earlier call.
    try {
        Options options = optionsFromArguments(arguments);
        options.conversionTime = localNow();
        Progress silent;
        if (window) {
            window->start(QString::fromLocal8Bit(logPath.c_str()));
        }
        const Summary summary = convert(logPath, options, window ? *window : silent);
        if (summary.cancelled) {
            storeOutcome(std::nullopt, kPartial);
        } else {
            storeOutcome(kSuccess, "");
        }
    } catch (...) {
        storeOutcome(std::nullopt, kFailed);
    }
    if (window) {
        window->close();
    }
}

std::string_view textOf(const char* text) {
    return text == nullptr ? std::string_view() : text;
}

}  // namespace

void ZEV_STDCALL
ZEV1ToRinex(const char* aaArqZEV, const char* pontos, const char* medios, const char* brutos,
            const char* converTipoBase, const char* cabecalhoMinimo, const char* adSoftWare,
            const char* arAgenciaCriadora, const char* markerName, const char* adNomeEstacao,
            const char* axOperador, const char* ayOrganizador, const char* receiverNumber,
            const char* receiverVersion, const char* asAntenaSN, const char* atTipoAntena,
            const char* aqAlturaAntena, const char* auAntenaLeste, const char* avAntenaNorte,
            const char* agLatitude, const char* ahLatMinuto, const char* aiLatSegundo,
            const char* latitudeHemisphere, const char* ajLongitude, const char* alLongMinuto,
            const char* amLongSegundo, const char* longitudeHemisphere, const char* apEllip,
            const char* reserved1, const char* reserved2, const char* azComentario,
            const char* agAltitude) {
    try {
        runEntry({textOf(aaArqZEV),
                  textOf(pontos),
                  textOf(medios),
                  textOf(brutos),
                  textOf(converTipoBase),
                  textOf(cabecalhoMinimo),
                  textOf(adSoftWare),
                  textOf(arAgenciaCriadora),
                  textOf(markerName),
                  textOf(adNomeEstacao),
                  textOf(axOperador),
                  textOf(ayOrganizador),
                  textOf(receiverNumber),
                  textOf(receiverVersion),
                  textOf(asAntenaSN),
                  textOf(atTipoAntena),
                  textOf(aqAlturaAntena),
                  textOf(auAntenaLeste),
                  textOf(avAntenaNorte),
                  textOf(agLatitude),
                  textOf(ahLatMinuto),
                  textOf(aiLatSegundo),
                  textOf(latitudeHemisphere),
                  textOf(ajLongitude),
                  textOf(alLongMinuto),
                  textOf(amLongSegundo),
                  textOf(longitudeHemisphere),
                  textOf(apEllip),
                  textOf(reserved1),
                  textOf(reserved2),
                  textOf(azComentario),
                  textOf(agAltitude)});
    } catch (...) {
        // Nothing leaves the entry; a failure before the conversion leaves no outcome.
    }
}
