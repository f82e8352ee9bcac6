// The library's exported entry. 32 zero-terminated 8-bit texts, in this order: log path (blank:
// choose one in a dialog); the switches Pontos, Medios, Brutos (raw data only), ConverTipoBase
// (base station), CabecalhoMinimo (minimal header) as "True" or not; program, run-by, marker
// name, marker number, observer, agency, receiver number, receiver version, antenna number,
// antenna type; antenna height [mm], antenna east and north [m]; base latitude degrees, minutes,
// seconds, "Norte" or not; base longitude degrees, minutes, seconds, "Leste" or not; ellipsoidal
// height [m]; two reserved texts; a comment; the fourth antenna offset number. No result: the
// outcome is left in the settings store.
#pragma once

#include "platform/export.h"

// The entry's type, shared by the library's definition and the callers that look it up by name,
// so that a call or a definition with a different argument list does not compile.
extern "C" {
using ZEV1ToRinexEntry = void ZEV_STDCALL(
    const char* aaArqZEV, const char* pontos, const char* medios, const char* brutos,
    const char* converTipoBase, const char* cabecalhoMinimo, const char* adSoftWare,
    const char* arAgenciaCriadora, const char* markerName, const char* adNomeEstacao,
    const char* axOperador, const char* ayOrganizador, const char* receiverNumber,
    const char* receiverVersion, const char* asAntenaSN, const char* atTipoAntena,
    const char* aqAlturaAntena, const char* auAntenaLeste, const char* avAntenaNorte,
    const char* agLatitude, const char* ahLatMinuto, const char* aiLatSegundo,
    const char* latitudeHemisphere, const char* ajLongitude, const char* alLongMinuto,
    const char* amLongSegundo, const char* longitudeHemisphere, const char* apEllip,
    const char* reserved1, const char* reserved2, const char* azComentario, const char* agAltitude);
}

ZEV_EXPORT ZEV1ToRinexEntry ZEV1ToRinex;
