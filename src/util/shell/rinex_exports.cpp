/*
 * Attaches the four RINEX entries to the main window as exports. Each export sets the shared
 * converter's input file, switches and version, then runs the converter.
 */
#include "util/shell/rinex_exports.h"

namespace zev::util {

void attachRinexExports(TFMain& window, TZevToRinex& rinex) {
    using Opcao = TZevToRinex::Opcao;
    struct RinexExport {
        TFMain::Entry entry;
        const char* version;
        TZevToRinex::Parametros parametros;
    };
    const RinexExport exports[] = {
        {TFMain::Entry::ExportRinexFull, TZevToRinex::kRinex2, {Opcao::Pontos, Opcao::Medios}},
        {TFMain::Entry::ExportRinexRaw, TZevToRinex::kRinex2, {Opcao::Brutos}},
        {TFMain::Entry::ExportRinex3Full, TZevToRinex::kRinex3, {Opcao::Pontos, Opcao::Medios}},
        {TFMain::Entry::ExportRinex3Raw, TZevToRinex::kRinex3, {Opcao::Brutos}},
    };
    for (const RinexExport& format : exports) {
        // format is copied into the lambda but rinex is captured by reference, so all four entries
        // write into the fields of one converter each time they run.
        window.setExport(format.entry, [&rinex, format](const QString& path) {
            // The path passes through the local 8-bit encoding because the converter takes a
            // std::string.
            rinex.aaArqZEV = path.toLocal8Bit().toStdString();
            rinex.setParametros(format.parametros);
            rinex.versaoRinex = format.version;
            rinex.Execute();
        });
    }
}

}  // namespace zev::util
