// A stand-in for the RINEX library: records the 32 texts it gets, one a line, in the file named
// by ZEV_FAKE_RINEX_RECORD, and leaves outcome texts in the settings store as the library does.
#include <QSettings>
#include <cstdlib>
#include <fstream>

#include "platform/settings.h"
#include "rinex/rinex_entry.h"

ZEV_EXPORT void ZEV_STDCALL
ZEV1ToRinex(const char* a1, const char* a2, const char* a3, const char* a4, const char* a5,
            const char* a6, const char* a7, const char* a8, const char* a9, const char* a10,
            const char* a11, const char* a12, const char* a13, const char* a14, const char* a15,
            const char* a16, const char* a17, const char* a18, const char* a19, const char* a20,
            const char* a21, const char* a22, const char* a23, const char* a24, const char* a25,
            const char* a26, const char* a27, const char* a28, const char* a29, const char* a30,
            const char* a31, const char* a32) {
    try {
        if (const char* record = std::getenv("ZEV_FAKE_RINEX_RECORD")) {
            std::ofstream out(record);
            for (const char* text :
                 {a1,  a2,  a3,  a4,  a5,  a6,  a7,  a8,  a9,  a10, a11, a12, a13, a14, a15, a16,
                  a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30, a31, a32}) {
                out << text << '\n';
            }
        }
        auto store = zev::platform::openUserStore(QStringLiteral("Norvath"));
        store->setValue(QStringLiteral("Erros/MsgSucesso"), QStringLiteral("feito"));
        store->setValue(QStringLiteral("Erros/MsgErros"), QStringLiteral("nenhum"));
        store->sync();
    } catch (...) {
    }
}
