// The library's exported entry. 32 zero-terminated 8-bit texts, in the order of EntryTexts below;
// no result: the outcome is left in the settings store.
#pragma once

#include <cstddef>
#include <string>

#include "platform/export.h"

// The entry's type, shared by the library's definition and the callers that look it up by name,
// so that a call or a definition with a different argument list does not compile.
extern "C" {
using ZEV1ToRinexEntry = void ZEV_STDCALL(
    const char* logPath, const char* points, const char* averages, const char* rawOnly,
    const char* baseStation, const char* minimalHeader, const char* program, const char* runBy,
    const char* markerName, const char* markerNumber, const char* observer, const char* agency,
    const char* receiverNumber, const char* receiverVersion, const char* antennaNumber,
    const char* antennaType, const char* antennaHeight, const char* antennaEast,
    const char* antennaNorth, const char* latitudeDegrees, const char* latitudeMinutes,
    const char* latitudeSeconds, const char* latitudeHemisphere, const char* longitudeDegrees,
    const char* longitudeMinutes, const char* longitudeSeconds, const char* longitudeHemisphere,
    const char* ellipsoidalHeight, const char* reserved1, const char* reserved2,
    const char* comment, const char* antennaFourth);
}

ZEV_EXPORT ZEV1ToRinexEntry ZEV1ToRinex;

namespace zev::rinex {

// The entry's texts by name, in argument order. Switches are on exactly when their trimmed text
// is "True"; "blank: 0" reads a blank number as 0, "blank: log" takes the text from the
// receiver identification block.
struct EntryTexts {
    std::string logPath;          // blank: chosen in a dialog
    std::string points;           // switch Pontos, no effect
    std::string averages;         // switch Medios, no effect
    std::string rawOnly;          // switch Brutos: event blocks ignored
    std::string baseStation;      // switch ConverTipoBase: one static segment at the base position
    std::string minimalHeader;    // switch CabecalhoMinimo: one "WAVELENGTH FACT L1/2" line
    std::string program;          // PGM
    std::string runBy;            // RUN BY
    std::string markerName;       // MARKER NAME columns 1-20; marker of a base-station segment
    std::string markerNumber;     // MARKER NAME columns 21-40
    std::string observer;         // blank: log
    std::string agency;           // blank: log
    std::string receiverNumber;   // REC #; each identification block's text is appended
    std::string receiverVersion;  // blank: log
    std::string antennaNumber;    // ANT #
    std::string antennaType;      // each identification block's text is appended
    std::string antennaHeight;    // [mm], blank: 0
    std::string antennaEast;      // [m], blank: 0
    std::string antennaNorth;     // [m], blank: 0
    std::string latitudeDegrees;  // blank: 0
    std::string latitudeMinutes;  // blank: 0
    std::string latitudeSeconds;  // blank: 0
    std::string latitudeHemisphere;   // "Norte" for north, any other text south
    std::string longitudeDegrees;     // blank: 0
    std::string longitudeMinutes;     // blank: 0
    std::string longitudeSeconds;     // blank: 0
    std::string longitudeHemisphere;  // "Leste" for east, any other text west
    std::string ellipsoidalHeight;    // [m], blank: 0
    std::string reserved1;            // never written
    std::string reserved2;            // never written
    std::string comment;              // not used
    std::string antennaFourth;        // fourth number of "ANTENNA: DELTA H/E/N", blank: 0
};

inline constexpr std::size_t kEntryArgumentCount = 32;
static_assert(sizeof(EntryTexts) == kEntryArgumentCount * sizeof(std::string));

// The one place where the texts become the entry's argument list.
inline void callEntry(ZEV1ToRinexEntry& entry, const EntryTexts& t) {
    entry(t.logPath.c_str(), t.points.c_str(), t.averages.c_str(), t.rawOnly.c_str(),
          t.baseStation.c_str(), t.minimalHeader.c_str(), t.program.c_str(), t.runBy.c_str(),
          t.markerName.c_str(), t.markerNumber.c_str(), t.observer.c_str(), t.agency.c_str(),
          t.receiverNumber.c_str(), t.receiverVersion.c_str(), t.antennaNumber.c_str(),
          t.antennaType.c_str(), t.antennaHeight.c_str(), t.antennaEast.c_str(),
          t.antennaNorth.c_str(), t.latitudeDegrees.c_str(), t.latitudeMinutes.c_str(),
          t.latitudeSeconds.c_str(), t.latitudeHemisphere.c_str(), t.longitudeDegrees.c_str(),
          t.longitudeMinutes.c_str(), t.longitudeSeconds.c_str(), t.longitudeHemisphere.c_str(),
          t.ellipsoidalHeight.c_str(), t.reserved1.c_str(), t.reserved2.c_str(), t.comment.c_str(),
          t.antennaFourth.c_str());
}

}  // namespace zev::rinex
