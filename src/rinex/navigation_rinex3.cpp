// The RINEX 3.04 GPS navigation file: "G01 yyyy mm dd hh mm ss" records. The log carries
// subframes 1 to 3 only, so there are no ionospheric or time-system corrections and no leap
// seconds to put in the header.
#include "rinex/navigation.h"
#include "rinex/rinex_text.h"

namespace zev::rinex {

namespace {

constexpr std::size_t kOrbitIndent = 4;
constexpr double kUnknownTransmissionTime = 0.9999e9;  // [s], the standard's mark

std::string header(const HeaderTexts& texts, const LocalDateTime& conversionTime) {
    return navigationHeader("     3.04           N: GNSS NAV DATA    G: GPS", texts,
                            text::rinex3Date(conversionTime));
}

// A1,I2.2,1X,I4,5(1X,I2.2),3D19.12: the satellite, the epoch of toc, af0, af1, af2.
std::string record(const DatedEphemeris& dated) {
    const nav::Ephemeris& eph = dated.ephemeris;
    const EpochTime toc = clockEpoch(dated);
    std::string record;
    record.reserve(8 * 80);
    record.push_back('G');
    text::appendZeroPadded(record, dated.prn, 2);
    record.push_back(' ');
    text::appendI(record, toc.date.year, 4);
    // toc is a multiple of 16 s: its seconds are whole.
    for (const int field :
         {toc.date.month, toc.date.day, toc.hour, toc.minute, static_cast<int>(toc.seconds)}) {
        record.push_back(' ');
        text::appendZeroPadded(record, field, 2);
    }
    text::appendD19(record, eph.af0);
    text::appendD19(record, eph.af1);
    text::appendD19(record, eph.af2);
    record.append(text::kLineEnd);
    appendBroadcastOrbits(record, dated, kOrbitIndent, kUnknownTransmissionTime);
    return record;
}

}  // namespace

const NavigationLayout& rinex3Navigation() {
    static const NavigationLayout layout{.header = header, .record = record};
    return layout;
}

}  // namespace zev::rinex
