/*
 * Builds receiver logs block by block for the RINEX tests and reads their conversions back. Each
 * LogBuilder method lays out one block's payload with the little-endian writers; add then frames
 * it and appends it to the shared byte buffer, so blocks appear in call order. convertLog writes
 * that buffer to disk, runs convert and loads both output texts. lines, bodyLines and headerLine
 * split those texts on CR LF and look for labels at column 61, and bodyStructureFault walks the
 * body epoch by epoch.
 */
#include "log_fixture.h"

#include <stdexcept>

#include "format/le.h"
#include "test_support.h"

namespace zev::rinex::test {

namespace id = log::identification;

LogBuilder& LogBuilder::add(std::uint8_t blockId, const std::vector<std::uint8_t>& payload,
                            bool badChecksum) {
    auto block = log::frameBlock(blockId, payload);
    if (badChecksum) {
        // XOR with the nonzero 0x5A always changes the last framed byte, so the block no longer
        // matches its check.
        block.back() ^= 0x5A;
    }
    m_bytes.insert(m_bytes.end(), block.begin(), block.end());
    return *this;
}

LogBuilder& LogBuilder::identification(const IdentificationTexts& texts, bool badChecksum) {
    std::vector<std::uint8_t> payload(id::kPayloadSize, 0);
    // Field offsets are counted from the block start, so subtracting kOffsetPayload turns them
    // into payload indexes.
    const auto at = [](std::size_t blockOffset) { return blockOffset - log::kOffsetPayload; };
    // Texts are padded with spaces to their field widths; bytes that no field covers stay zero.
    le::putText(payload, at(id::kSerialNumber), id::kSerialNumberWidth, texts.serialNumber, ' ');
    le::putText(payload, at(id::kAntennaType), id::kAntennaTypeWidth, texts.antennaType, ' ');
    le::putU16(payload, at(id::kAntennaHeight), texts.antennaHeightMm);
    le::putText(payload, at(id::kProject), id::kProjectWidth, texts.project, ' ');
    le::putText(payload, at(id::kOperator), id::kOperatorWidth, texts.operatorName, ' ');
    le::putU8(payload, at(id::kVersionMinor), texts.versionMinor);
    return add(log::idByte(log::BlockId::Identification), payload, badChecksum);
}

LogBuilder& LogBuilder::position(int week, double timeOfWeek, double x, double y, double z,
                                 bool badChecksum) {
    std::vector<std::uint8_t> payload;
    le::Writer out(payload);
    // Lays out time of week, the week as 16 bits, then X, Y and Z; the week cast wraps modulo
    // 65536.
    out.f64(timeOfWeek).u16(static_cast<std::uint16_t>(week)).f64(x).f64(y).f64(z);
    // Zero-fills the rest so the payload reaches the fixed position size.
    out.zeros(log::position::kPayloadSize - payload.size());
    return add(log::idByte(log::BlockId::Position), payload, badChecksum);
}

LogBuilder& LogBuilder::measurements(double receiveTime, std::span<const SatelliteRecord> sats,
                                     bool badChecksum) {
    std::vector<std::uint8_t> payload;
    le::Writer out(payload);
    // A zero word, then the satellite count as one byte, then the receive time. Each satellite
    // then adds 11 bytes.
    out.u16(0).u8(static_cast<std::uint8_t>(sats.size())).f64(receiveTime);
    for (const auto& sat : sats) {
        // PRNs are stored 0-based, so PRN 1 is written as 0.
        out.u8(static_cast<std::uint8_t>(sat.prn - 1))
            .u8(0)
            .u32(sat.codePhase)
            .u32(sat.carrier)
            .u8(0);
    }
    return add(log::idByte(log::BlockId::Measurements), payload, badChecksum);
}

LogBuilder& LogBuilder::event(std::uint8_t code, std::uint16_t feature, std::uint16_t heightMm,
                              const std::string& name, bool badChecksum) {
    std::vector<std::uint8_t> payload;
    le::Writer out(payload);
    out.u8(code).u16(feature);
    // Only codes whose block is the long size carry a height and a name; the name is padded to
    // kNameWidth.
    if (log::event::blockSize(code) == log::event::kLongBlockSize) {
        out.u16(heightMm).text(name, log::event::kNameWidth);
    }
    return add(log::idByte(log::BlockId::Event), payload, badChecksum);
}

LogBuilder& LogBuilder::ephemeris(int prn, const nav::Words& words) {
    std::vector<std::uint8_t> payload;
    le::Writer out(payload);
    // The PRN is stored 0-based, as in measurements; ephemeris blocks are always framed with a
    // correct check.
    out.u8(static_cast<std::uint8_t>(prn - 1));
    out.bytes(nav::groupsFromWords(words));
    return add(log::idByte(log::BlockId::Ephemeris), payload, false);
}

// Appends the bytes unframed, which lets a test place junk or a truncated block between framed
// blocks.
LogBuilder& LogBuilder::raw(std::span<const std::uint8_t> bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

Options testOptions() {
    Options options;
    options.header.program = "Util Norvath ZEV";
    options.header.runBy = "Norvath";
    options.header.markerName = "Norvath";
    options.header.markerNumber = "STATION";
    options.conversionTime = {2026, 3, 4, 5, 6, 7};
    return options;
}

Converted convertLog(const std::vector<std::uint8_t>& log, const std::filesystem::path& dir,
                     const Options& options, Progress* progress) {
    const auto path = dir / "NAME.ZEV";
    // Overwrites any earlier NAME.ZEV in the folder; the output paths come back from convert's
    // summary.
    zev::test::writeBytes(path, log);
    Progress silent;
    Converted result;
    // Without a caller progress, a local silent one is used; it lives only during convert.
    result.summary = convert(path, options, progress ? *progress : silent);
    result.observation = zev::test::readText(result.summary.paths.observation);
    result.navigation = zev::test::readText(result.summary.paths.navigation);
    return result;
}

// A final fragment without CR LF throws, so text must end with CR LF, and an empty text gives no
// lines. Example: "A\r\n\r\n" gives "A" and "". A lone LF stays inside its line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        if (end == std::string::npos) {
            throw std::runtime_error("line without CR LF: " + text.substr(start));
        }
        result.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return result;
}

std::vector<std::string> bodyLines(const std::string& observation) {
    auto all = lines(observation);
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The label must start at index 60, which is column 61; without such a line the result is
        // empty.
        if (all[i].find("END OF HEADER") == 60) {
            return {all.begin() + static_cast<std::ptrdiff_t>(i) + 1, all.end()};
        }
    }
    return {};
}

std::string headerLine(const std::string& observation, const std::string& label) {
    for (const auto& line : lines(observation)) {
        // The rest of the line must equal the label exactly, trailing spaces included. The scan
        // stops at END OF HEADER so body lines never match.
        if (line.size() > 60 && line.substr(60) == label) {
            return line;
        }
        if (line.find("END OF HEADER") == 60) {
            break;
        }
    }
    return {};
}

std::vector<SatelliteRecord> satellites(int count) {
    std::vector<SatelliteRecord> result;
    for (int prn = 1; prn <= count; ++prn) {
        // Code phase is prn times 1000000, and the carrier is prn shifted left 20 bits. Given the
        // carrier layout, PRN 3 gives 3145728, which is 768 whole cycles. A count of 0 or less
        // gives none.
        result.push_back({prn, static_cast<std::uint32_t>(prn) * 1000000u,
                          static_cast<std::uint32_t>(prn) << 20});
    }
    return result;
}

}  // namespace zev::rinex::test

namespace zev::rinex::test {

std::string bodyStructureFault(const std::vector<std::string>& body) {
    constexpr std::size_t kSatellitesPerLine = 12;
    std::size_t i = 0;
    const auto fault = [&](const std::string& what) {
        return "line " + std::to_string(i + 1) + ": " + what + ": \"" +
               (i < body.size() ? body[i] : std::string("<end>")) + "\"";
    };
    while (i < body.size()) {
        const std::string& line = body[i];
        if (line.size() < 32) {
            return fault("short epoch line");
        }
        // The epoch flag is the digit at index 28, and the satellite or record count takes indexes
        // 29 to 31.
        const int flag = line[28] - '0';
        const int count = std::stoi(line.substr(29, 3));
        ++i;
        if (flag >= 2 && flag <= 5) {
            // An event line must be blank up to its flag, and each of its count records needs a
            // label at index 60.
            if (line.find_first_not_of(' ') != 28) {
                return fault("event line with an epoch");
            }
            for (int record = 0; record < count; ++record, ++i) {
                if (i >= body.size() || body[i].size() <= 60 || body[i][60] == ' ') {
                    return fault("missing header record of an event");
                }
            }
            continue;
        }
        if (flag != 0) {
            return fault("unexpected epoch flag");
        }
        const std::size_t firstLine = std::min<std::size_t>(count, kSatellitesPerLine);
        // An epoch line lists up to 12 satellites in 3 columns each. For 15 satellites it is 32
        // plus 36 characters, followed by one continuation line of 41 characters indented 32
        // spaces.
        if (line.size() != 32 + 3 * firstLine) {
            return fault("satellite list of the epoch line");
        }
        for (int left = count - static_cast<int>(firstLine); left > 0; left -= 12, ++i) {
            const std::size_t onLine = std::min<std::size_t>(static_cast<std::size_t>(left), 12);
            if (i >= body.size() || body[i].size() != 32 + 3 * onLine ||
                body[i].find_first_not_of(' ') != 32) {
                return fault("continuation line");
            }
        }
        // Each satellite then needs one observation line of exactly 46 characters.
        for (int sat = 0; sat < count; ++sat, ++i) {
            if (i >= body.size() || body[i].size() != 46) {
                return fault("observation line");
            }
        }
    }
    return {};
}

}  // namespace zev::rinex::test
