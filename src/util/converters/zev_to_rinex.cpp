#include "util/converters/zev_to_rinex.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <stdexcept>

#include "platform/settings.h"
#include "rinex/rinex_entry.h"
#include "zevconv/driver/convert_entry.h"

namespace zev::util {

namespace {

constexpr const char* kTrue = "True";
constexpr const char* kFalse = "False";

std::string outcomeText(const QSettings& store, std::string_view key) {
    return platform::textValue(store, key).value_or(TZevToRinex::kMissingOutcome);
}

}  // namespace

TZevToRinex::TZevToRinex(QString libraryFolder) : m_libraryFolder(std::move(libraryFolder)) {}

void TZevToRinex::setParametros(const Parametros& parametros) {
    m_parametros = parametros;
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
    QLibrary library(QDir(folder).filePath(QStringLiteral("rinex")));
    if (!library.load()) {
        throw std::runtime_error(kLibraryMissing);
    }
    // Never unloaded: the library keeps its message accumulator between calls.
    auto* entry = reinterpret_cast<ZEV1ToRinexEntry*>(library.resolve("ZEV1ToRinex"));
    if (entry == nullptr) {
        throw std::runtime_error(kEntryMissing);
    }
    const auto flag = [this](std::size_t i) { return m_switches[i] ? kTrue : kFalse; };
    entry(aaArqZEV.c_str(), flag(0), flag(1), flag(2), flag(3), flag(4), adSoftWare.c_str(),
          arAgenciaCriadora.c_str(), arAgenciaCriadora.c_str(), adNomeEstacao.c_str(),
          axOperador.c_str(), ayOrganizador.c_str(), "", "", asAntenaSN.c_str(),
          atTipoAntena.c_str(), aqAlturaAntena.c_str(), auAntenaLeste.c_str(),
          avAntenaNorte.c_str(), agLatitude.c_str(), ahLatMinuto.c_str(), aiLatSegundo.c_str(),
          anLatNorteSul == LatNorteSul::Norte ? "Norte" : "Sul", ajLongitude.c_str(),
          alLongMinuto.c_str(), amLongSegundo.c_str(),
          aoLongLO == LongLesteOeste::Leste ? "Leste" : "Oeste", apEllip.c_str(), "", "",
          azComentario.c_str(), agAltitude.c_str());

    auto store = platform::openUserStore(QStringLiteral("Norvath"));
    Outcome outcome{.errors = outcomeText(*store, "Erros/MsgErros"),
                    .sucesso = outcomeText(*store, "Erros/MsgSucesso")};
    if (OnStateEvent) {
        OnStateEvent(outcome.errors, outcome.sucesso);
    }
    store->remove(QStringLiteral("Erros"));
    store->sync();
    return outcome;
}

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

TZevToRinex downloadWindowRinex(QString libraryFolder) {
    TZevToRinex rinex(std::move(libraryFolder));
    rinex.setParametros({TZevToRinex::Opcao::Brutos});
    return rinex;
}

std::int32_t convertToPloten(const std::filesystem::path& logPath) {
    const std::string path = logPath.string();
    return ConvertZEVtoPloten(path.c_str(), path.c_str());
}

}  // namespace zev::util
