/*
 * Turns a TZevToRinex's fields and switches into the 32 entry texts, loads the "rinex" library
 * from the chosen folder, and calls its ZEV1ToRinex entry through rinex::callEntry. The library
 * takes its settings from the user settings store and reports back through it. Before the call,
 * the optional RINEX version is written there. After the call, the error and success texts are
 * read from the "Erros" group, passed to OnStateEvent, and the group is removed. The two window
 * factories preset fields and switches, and convertToPloten calls the linked converter directly.
 */
#include "util/converters/zev_to_rinex.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <stdexcept>

#include "platform/settings.h"
#include "rinex/export_choice.h"
#include "rinex/rinex_entry.h"
#include "zevconv/driver/convert_entry.h"

namespace zev::util {

namespace {

// These are the only two texts a switch is handed to the library as.
constexpr const char* kTrue = "True";
constexpr const char* kFalse = "False";

// A key the library did not write gives kMissingOutcome ("0"), which Outcome::converted reads as
// no success.
std::string outcomeText(const QSettings& store, std::string_view key) {
    return platform::textValue(store, key).value_or(TZevToRinex::kMissingOutcome);
}

// The 32 texts of the entry, from the component's properties and switches.
rinex::EntryTexts entryTexts(const TZevToRinex& r) {
    // The init-capture holds the array that switches() returns. Index i follows the order set in
    // setParametros: 0 Pontos, 1 Medios, 2 Brutos, 3 ConverTipoBase, 4 CabecalhoMinimo.
    const auto flag = [switches = r.switches()](std::size_t i) {
        return switches[i] ? kTrue : kFalse;
    };
    // The agency also names the marker; the receiver's number and version and the reserved
    // texts are left blank for the log to fill.
    return {
        .logPath = r.aaArqZEV,
        .points = flag(0),
        .averages = flag(1),
        .rawOnly = flag(2),
        .baseStation = flag(3),
        .minimalHeader = flag(4),
        .program = r.adSoftWare,
        .runBy = r.arAgenciaCriadora,
        .markerName = r.arAgenciaCriadora,
        .markerNumber = r.adNomeEstacao,
        .observer = r.axOperador,
        .agency = r.ayOrganizador,
        .receiverNumber = {},
        .receiverVersion = {},
        .antennaNumber = r.asAntenaSN,
        .antennaType = r.atTipoAntena,
        .antennaHeight = r.aqAlturaAntena,
        .antennaEast = r.auAntenaLeste,
        .antennaNorth = r.avAntenaNorte,
        .latitudeDegrees = r.agLatitude,
        .latitudeMinutes = r.ahLatMinuto,
        .latitudeSeconds = r.aiLatSegundo,
        .latitudeHemisphere = r.anLatNorteSul == TZevToRinex::LatNorteSul::Norte ? "Norte" : "Sul",
        .longitudeDegrees = r.ajLongitude,
        .longitudeMinutes = r.alLongMinuto,
        .longitudeSeconds = r.amLongSegundo,
        .longitudeHemisphere = r.aoLongLO == TZevToRinex::LongLesteOeste::Leste ? "Leste" : "Oeste",
        .ellipsoidalHeight = r.apEllip,
        .reserved1 = {},
        .reserved2 = {},
        .comment = r.azComentario,
        .antennaFourth = r.agAltitude};
}

}  // namespace

TZevToRinex::TZevToRinex(QString libraryFolder) : m_libraryFolder(std::move(libraryFolder)) {}

// A switch is on only when the set holds that one option and nothing else. For example, {Brutos}
// turns on switches[2] alone, while {Pontos, Medios} has size 2 and leaves all five off.
void TZevToRinex::setParametros(const Parametros& parametros) {
    m_parametros = parametros;
    // Array position i maps to the option whose switch is flag(i) in entryTexts.
    constexpr std::array kSwitchOrder{Opcao::Pontos, Opcao::Medios, Opcao::Brutos,
                                      Opcao::ConverTipoBase, Opcao::CabecalhoMinimo};
    for (std::size_t i = 0; i < kSwitchOrder.size(); ++i) {
        m_switches[i] = parametros.size() == 1 && parametros.contains(kSwitchOrder[i]);
    }
}

TZevToRinex::Outcome TZevToRinex::Execute() {
    // A bare name is not searched beside the program on every system: the full path is.
    const QString folder =
        m_libraryFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_libraryFolder;
    // QLibrary adds the platform's library prefix and suffix to the base name "rinex".
    QLibrary library(QDir(folder).filePath(QStringLiteral("rinex")));
    if (!library.load()) {
        throw std::runtime_error(kLibraryMissing);
    }
    // Never unloaded: the library keeps its message accumulator between calls.
    auto* entry = reinterpret_cast<ZEV1ToRinexEntry*>(library.resolve("ZEV1ToRinex"));
    if (entry == nullptr) {
        throw std::runtime_error(kEntryMissing);
    }
    // This is written before the call because the library reads the version from the store. An
    // empty versaoRinex leaves the stored choice untouched.
    if (!versaoRinex.empty()) {
        platform::openUserStore(QStringLiteral("Norvath"))
            ->setValue(QString::fromLatin1(rinex::kVersionKey),
                       QString::fromStdString(versaoRinex));
    }
    rinex::callEntry(*entry, entryTexts(*this));

    // The store is opened after the call so the texts the library left under "Erros" are read.
    auto store = platform::openUserStore(QStringLiteral("Norvath"));
    Outcome outcome{.errors = outcomeText(*store, "Erros/MsgErros"),
                    .sucesso = outcomeText(*store, "Erros/MsgSucesso")};
    if (OnStateEvent) {
        OnStateEvent(outcome.errors, outcome.sucesso);
    }
    // The group is removed after it is read, so a later call that leaves no text reports "0"
    // rather than this call's text. sync writes the removal out.
    store->remove(QStringLiteral("Erros"));
    store->sync();
    return outcome;
}

// Presets the station and antenna numbers to "0", both operator fields to the same agency text,
// the antenna type to "G" and the comment to one space. With two options set, setParametros leaves
// every switch off.
TZevToRinex mainWindowRinex(QString libraryFolder) {
    TZevToRinex rinex(std::move(libraryFolder));
    rinex.setParametros({TZevToRinex::Opcao::Pontos, TZevToRinex::Opcao::Medios});
    // Assigned from strings, not literals: g++ 12 at -O3 warns wrongly about literal assignment.
    const std::string zero = "0";
    const std::string agency = "Norvath";
    for (std::string* text :
         {&rinex.adNomeEstacao, &rinex.aeNumEstacao, &rinex.agAltitude, &rinex.agLatitude,
          &rinex.ahLatMinuto, &rinex.aiLatSegundo, &rinex.ajLongitude, &rinex.alLongMinuto,
          &rinex.amLongSegundo, &rinex.apEllip, &rinex.aqAlturaAntena, &rinex.asAntenaSN,
          &rinex.auAntenaLeste, &rinex.avAntenaNorte}) {
        *text = zero;
    }
    rinex.axOperador = agency;
    rinex.ayOrganizador = agency;
    rinex.atTipoAntena = std::string("G");
    rinex.azComentario = std::string(" ");
    return rinex;
}

// Only the Brutos switch (switches[2]) ends up on.
TZevToRinex downloadWindowRinex(QString libraryFolder) {
    TZevToRinex rinex(std::move(libraryFolder));
    rinex.setParametros({TZevToRinex::Opcao::Brutos});
    return rinex;
}

// The same path text is given as both the log and the output; the local string keeps it alive for
// the call.
std::int32_t convertToPloten(const std::filesystem::path& logPath) {
    const std::string path = logPath.string();
    return ConvertZEVtoPloten(path.c_str(), path.c_str());
}

}  // namespace zev::util
