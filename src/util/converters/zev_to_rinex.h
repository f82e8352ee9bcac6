// The bindings of the two converter libraries. TZevToRinex loads the RINEX library at every
// Execute, from the program's own folder, and hands it 32 texts; the post-processing converter
// is linked with the program and called directly.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace zev::util {

class TZevToRinex {
  public:
    enum class Opcao { ConverTipoBase, CabecalhoMinimo, Pontos, Medios, Brutos };
    // A switch is on only when the set is exactly its one element.
    using Parametros = std::set<Opcao>;
    enum class LatNorteSul { Norte, Sul };
    enum class LongLesteOeste { Leste, Oeste };
    // Error and Sucesso texts the library left in the settings store.
    using StateEvent = std::function<void(const std::string& error, const std::string& sucesso)>;

    static constexpr const char* kLibraryMissing = "O arquivo rinex.dll não foi encontrado!!!";
    static constexpr const char* kEntryMissing = "A função não pode ser carregada!!!";
    // An outcome text the library did not leave.
    static constexpr const char* kMissingOutcome = "0";
    static constexpr const char* kRinex2 = "2.11";
    static constexpr const char* kRinex3 = "3.04";

    // What the library left in the settings store about one call.
    struct Outcome {
        std::string errors;   // "MsgErros"
        std::string sucesso;  // "MsgSucesso"
        // The library leaves its success text only when it converted the whole file.
        bool converted() const { return sucesso != kMissingOutcome; }
    };

    // The library "rinex" is looked for in `libraryFolder`; empty means the program's folder.
    explicit TZevToRinex(QString libraryFolder = {});

    void setParametros(const Parametros& parametros);
    const Parametros& parametros() const { return m_parametros; }
    // The five switches in argument order: Pontos, Medios, Brutos, ConverTipoBase,
    // CabecalhoMinimo.
    std::array<bool, 5> switches() const { return m_switches; }

    // Converts aaArqZEV; the outcome also goes to OnStateEvent when assigned. Throws
    // std::runtime_error with kLibraryMissing or kEntryMissing.
    Outcome Execute();

    std::string aaArqZEV;
    std::string acDirPadrao;
    std::string adSoftWare = "Util Norvath ZEV";
    std::string adNomeEstacao;
    std::string aeNumEstacao;
    std::string agAltitude = "0";
    std::string agLatitude, ahLatMinuto, aiLatSegundo;
    std::string ajLongitude, alLongMinuto, amLongSegundo;
    LatNorteSul anLatNorteSul = LatNorteSul::Norte;
    LongLesteOeste aoLongLO = LongLesteOeste::Leste;
    std::string apEllip;
    std::string aqAlturaAntena = "0";
    std::string arAgenciaCriadora = "Norvath";
    std::string asAntenaSN;
    std::string atTipoAntena;
    std::string auAntenaLeste = "0";
    std::string avAntenaNorte = "0";
    std::string axOperador;
    std::string ayOrganizador;
    std::string azComentario;
    // The RINEX version to write, "2.11" or "3.04". The library reads the version from the
    // remembered export choice, so each call with a version remembers it first: the export
    // window shows it and the conversions that follow (the download window's) write it too.
    // Empty: the remembered choice as it is.
    std::string versaoRinex;
    StateEvent OnStateEvent;

  private:
    QString m_libraryFolder;
    Parametros m_parametros;
    std::array<bool, 5> m_switches{};
};

// The main window's instance: a complete conversion ([Pontos, Medios]) with its stored values.
TZevToRinex mainWindowRinex(QString libraryFolder = {});
// The download window's instance: raw observations ([Brutos]).
TZevToRinex downloadWindowRinex(QString libraryFolder = {});

// ConvertZEVtoPloten on `logPath`, as log and as output; its result code, negative on failure.
std::int32_t convertToPloten(const std::filesystem::path& logPath);

}  // namespace zev::util
