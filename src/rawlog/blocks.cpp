/*
 * Turns log blocks into plain structs by reading little-endian fields at the offsets log_format
 * gives. Each decoder checks the block size before reading and returns none when the block is too
 * short. Measurement blocks become a pseudorange from the code phase and a raw carrier from its
 * counter fields. CarrierTracker then makes that carrier continuous per PRN across counter wraps.
 * passesConverterChecks applies framing and check-word rules per block id, and the solution-mode
 * helpers sort a position's mode into a Solution kind.
 */
#include "rawlog/blocks.h"

#include <algorithm>
#include <cmath>

#include "format/gps.h"
#include "format/le.h"
#include "format/log_format.h"
#include "format/text.h"

namespace zev::rawlog {

namespace {

namespace meas = log::measurements;

// The threshold CarrierTracker::phase compares the step between two raw readings of one satellite
// against.
constexpr double kCarrierJump = 500000.0;  // [cycles]; a larger step is a counter wrap

// Callers pass blocks at least kFrameOverhead bytes long.
std::size_t payloadSize(Bytes block) {
    return block.size() - log::kFrameOverhead;
}

// Keeps every byte le::rawText returns for the field, untrimmed. Readers apply shownText or not.
std::string fieldText(Bytes block, std::size_t offset, std::size_t width) {
    return std::string(le::rawText(block, offset, width));
}

// Sync, id and its complement, and the payload length the id requires.
bool framedAs(Bytes block, log::BlockId id, std::size_t payloadSize) {
    // The size test comes first, so the later indexing stays inside the block. The length byte
    // must equal the id's payload exactly, so a longer length byte fails even when the block is
    // big enough.
    return block.size() >= payloadSize + log::kFrameOverhead &&
           block[log::kOffsetId] == log::idByte(id) &&
           block[log::kOffsetId] + block[log::kOffsetComplement] == 255 &&
           block[log::kOffsetLength] == payloadSize;
}

// Both sums a block of fixed size must satisfy: over the id's size and over the length the
// framer found. For a well-formed block they are one and the same sum, taken once over a length
// known at compile time (the hot path of a log's conversion).
template <std::size_t BlockSize>
bool sumsMatch(Bytes block) {
    // The 32-bit sum is truncated to 16 bits before it is compared with the check word at
    // BlockSize - kCheckWordSize.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < BlockSize - log::kCheckWordSize; ++i) {
        sum += block[i];
    }
    // When the framer's block is longer than BlockSize, the check word at the end of that longer
    // block must also hold the sum over its whole length.
    return static_cast<std::uint16_t>(sum) == le::u16(block, BlockSize - log::kCheckWordSize) &&
           (block.size() == BlockSize || log::checkWordIsSum(block, block.size()));
}

}  // namespace

std::optional<Identification> decodeIdentification(Bytes block) {
    using namespace log::identification;
    // One size check covers every field offset below, since all of them lie inside kBlockSize.
    if (block.size() < kBlockSize) {
        return std::nullopt;
    }
    return Identification{
        .receiverName = fieldText(block, kReceiverName, kReceiverNameWidth),
        .serialNumber = fieldText(block, kSerialNumber, kSerialNumberWidth),
        .antennaType = fieldText(block, kAntennaType, kAntennaTypeWidth),
        .fileId = fieldText(block, kFileId, kFileIdWidth),
        .project = fieldText(block, kProject, kProjectWidth),
        .operatorName = fieldText(block, kOperator, kOperatorWidth),
        .intervalSeconds = le::u8(block, kInterval),
        .antennaHeightMm = le::u16(block, kAntennaHeight),
        .contentFlags = le::u8(block, kContentFlags),
        .recordingMode = le::u8(block, kRecordingMode),
        .dateInNames = le::u8(block, kDateInNames) != 0,
        .versionMajor = le::u8(block, kVersionMajor),
        .versionMinor = le::u8(block, kVersionMinor),
        .checkWord = le::u16(block, kCheckWord),
    };
}

std::string shownText(std::string_view field) {
    // When there is no NUL, find returns npos and substr keeps the whole field.
    return std::string(text::trimmed(field.substr(0, field.find('\0'))));
}

std::optional<Event> decodeEvent(Bytes block, EventSizing sizing) {
    using namespace log::event;
    // The code byte must exist before blockSize can be looked up from it.
    if (block.size() <= kCode) {
        return std::nullopt;
    }
    // ByCode takes the size the code implies; ByLength takes the block as framed. Either way a
    // size below a short event yields none. ByCode also yields none when the block is shorter than
    // its code's size.
    const std::size_t size = sizing == EventSizing::ByCode ? blockSize(block[kCode]) : block.size();
    if (size < kShortBlockSize || block.size() < size) {
        return std::nullopt;
    }
    Event event;
    event.code = block[kCode];
    event.featureNumber = le::u16(block, kFeatureNumber);
    // A short block has its check word where the height would be.
    if (size >= kAntennaHeight + sizeof(std::uint16_t) + log::kCheckWordSize) {
        event.antennaHeightMm = le::u16(block, kAntennaHeight);
    }
    // Only a block of at least the long size has a name. Shorter ones keep an empty name.
    if (size >= kLongBlockSize) {
        event.name = le::text(block, kName, kNameWidth);
    }
    return event;
}

std::optional<Attribute> decodeAttribute(Bytes block) {
    using namespace log::attribute;
    if (block.size() < kBlockSize) {
        return std::nullopt;
    }
    // Name and value go through le::text, unlike identification fields, which keep their raw
    // bytes.
    return Attribute{le::u16(block, kCode), le::text(block, kName, kNameWidth),
                     le::text(block, kValue, kValueWidth)};
}

std::optional<Position> decodePosition(Bytes block) {
    using namespace log::position;
    if (block.size() < kBlockSize) {
        return std::nullopt;
    }
    // Every field is taken as stored, including a time that plausibleTimeOfWeek would reject. The
    // solution mode keeps only the bits of kSolutionModeMask.
    return Position{
        .week = le::u16(block, kWeek),
        .timeOfWeek = le::f64(block, kTimeOfWeek),
        .x = le::f64(block, kX),
        .y = le::f64(block, kY),
        .z = le::f64(block, kZ),
        .horizontalPrecision = le::f32(block, kHorizontalPrecision),
        .verticalPrecision = le::f32(block, kVerticalPrecision),
        .horizontalPrecisionTenths = le::u16(block, kHorizontalPrecisionTenths),
        .verticalPrecisionTenths = le::u16(block, kVerticalPrecisionTenths),
        .solutionMode = static_cast<std::uint8_t>(le::u8(block, kSolutionMode) & kSolutionModeMask),
    };
}

std::optional<ChannelStatus> decodeChannelStatus(Bytes block) {
    using namespace log::channels;
    if (block.size() < kBlockSize) {
        return std::nullopt;
    }
    ChannelStatus status;
    // The count field has room for 15, the block for 12 channels.
    status.count = std::min<std::size_t>(le::u8(block, kCount) & kCountMask, kMaxEntries);
    // Entries past count keep their default PRN 0, unused.
    for (std::size_t k = 0; k < status.count; ++k) {
        const std::uint8_t field = le::u8(block, kEntries + k * kEntrySize);
        // A channel counts as used only when every bit of kUsedMask is set.
        status.channels[k] = {log::prnFromField(field), (field & kUsedMask) == kUsedMask};
    }
    return status;
}

bool plausibleTimeOfWeek(double timeOfWeek) {
    // Accepts times from just above minus one week to just below two weeks. NaN and infinities
    // fail isfinite.
    return std::isfinite(timeOfWeek) && timeOfWeek > -gps::kSecondsPerWeek &&
           timeOfWeek < 2.0 * gps::kSecondsPerWeek;
}

std::optional<PositionFix> positionFix(Bytes block) {
    using namespace log::position;
    // Only the bytes through z are required, so a block cut short behind the coordinates still
    // gives a fix.
    constexpr std::size_t kCoordinatesEnd = kZ + sizeof(double);
    if (block.size() < kCoordinatesEnd) {
        return std::nullopt;
    }
    const PositionFix fix{.time = {le::u16(block, kWeek), le::f64(block, kTimeOfWeek)},
                          .x = le::f64(block, kX),
                          .y = le::f64(block, kY),
                          .z = le::f64(block, kZ)};
    if (!plausibleTimeOfWeek(fix.time.timeOfWeek)) {
        return std::nullopt;
    }
    return fix;
}

std::optional<WeekTime> positionTime(Bytes block) {
    if (const auto fix = positionFix(block)) {
        return fix->time;
    }
    return std::nullopt;
}

std::optional<double> measurementTime(Bytes block) {
    // The receive time must fit in the block and be plausible; otherwise there is no time.
    if (block.size() < meas::kReceiveTime + sizeof(double)) {
        return std::nullopt;
    }
    const double receiveTime = le::f64(block, meas::kReceiveTime);
    if (!plausibleTimeOfWeek(receiveTime)) {
        return std::nullopt;
    }
    return receiveTime;
}

std::optional<Measurements> decodeMeasurements(Bytes block) {
    // A block too short for its fixed part yields none before any field is read.
    if (payloadSize(block) < meas::kFixedPayloadSize) {
        return std::nullopt;
    }
    Measurements epoch;
    if (const auto receiveTime = measurementTime(block)) {
        epoch.receiveTime = *receiveTime;
    } else {
        return std::nullopt;
    }
    // Only whole records count: a payload holding the fixed part plus 2.5 records gives 2. The
    // count byte is capped at that.
    const std::size_t recordsInBlock =
        (payloadSize(block) - meas::kFixedPayloadSize) / meas::kRecordSize;
    const std::size_t count = std::min<std::size_t>(le::u8(block, meas::kCount), recordsInBlock);
    // The fraction of the receive second, for example 0.30 for 12345.30 s.
    const double fractionOfSecond = epoch.receiveTime - std::floor(epoch.receiveTime);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t record = meas::kRecords + meas::kRecordSize * i;
        const std::uint32_t code = le::u32(block, record + meas::kRecordCodePhase);
        // With a fraction of 0.30 and a code phase of 0.23 s, the transit is 0.07 s. With 0.05 and
        // 0.98 the raw result is -0.93, and adding 1 s gives 0.07. The pseudorange is the transit
        // times the speed of light.
        double transit = fractionOfSecond - code / meas::kCodePhaseUnitsPerSecond;
        if (transit < 0) {
            transit += 1.0;
        }
        const std::uint32_t carrier = le::u32(block, record + meas::kRecordCarrier);
        epoch.satellites.push_back(
            {log::prnFromField(le::u8(block, record + meas::kRecordPrn)),
             transit * gps::kSpeedOfLight,
             static_cast<double>(carrier >> meas::kCarrierCycleShift) +
                 ((carrier & meas::kCarrierFractionMask) >> meas::kCarrierFractionShift) /
                     meas::kCarrierFractionUnits});
    }
    return epoch;
}

double CarrierTracker::phase(int prn, double rawCarrier) {
    // at() throws std::out_of_range for a prn outside 0..kMaxPrn.
    State& state = m_states.at(static_cast<std::size_t>(prn));
    if (state.previousRaw != 0.0) {
        // Suppose the counter steps from 100 to the modulus minus 50. It wrapped backwards, so one
        // modulus is subtracted and the phase comes out as -50. A drop of more than the threshold
        // adds one modulus instead.
        if (rawCarrier > state.previousRaw + kCarrierJump) {
            state.offset -= meas::kCarrierCounterModulus;
        } else if (rawCarrier < state.previousRaw - kCarrierJump) {
            state.offset += meas::kCarrierCounterModulus;
        }
    }
    // The raw value is stored, not the unwrapped one, so the next comparison is against the
    // counter as it reads.
    state.previousRaw = rawCarrier;
    return rawCarrier + state.offset;
}

std::optional<EphemerisBlock> decodeEphemeris(Bytes block) {
    namespace eph = log::ephemeris;
    // The block must hold the minimum payload plus framing before the word groups are cut out of
    // it.
    if (block.size() < eph::kMinPayloadSize + log::kFrameOverhead) {
        return std::nullopt;
    }
    // Takes kWordCount words of kWordBytes bytes each from kWords, regroups them with
    // nav::wordsFromGroups and decodes the subframes.
    return EphemerisBlock{log::prnFromField(le::u8(block, eph::kPrn)),
                          nav::decode(nav::wordsFromGroups(
                              block.subspan(eph::kWords, eph::kWordCount * eph::kWordBytes)))};
}

bool passesConverterChecks(Bytes block) {
    // The length byte must exist before any id is considered; a shorter block fails.
    if (block.size() <= log::kOffsetLength) {
        return false;
    }
    switch (static_cast<log::BlockId>(block[log::kOffsetId])) {
        case log::BlockId::Identification: {
            using namespace log::identification;
            // A check word of 0 is accepted without summing. Any other value must match the byte
            // sum.
            return framedAs(block, log::BlockId::Identification, kPayloadSize) &&
                   (le::u16(block, kCheckWord) == 0 || sumsMatch<kBlockSize>(block));
        }
        case log::BlockId::Event: {
            using namespace log::event;
            if (block.size() <= kCode) {
                return false;
            }
            // An event's expected size comes from its code, not from its length byte. framedAs
            // then requires the length byte to agree.
            const std::size_t size = blockSize(block[kCode]);
            // framedAs runs first, which guarantees the check word read at size - kCheckWordSize
            // lies inside the block.
            return framedAs(block, log::BlockId::Event, size - log::kFrameOverhead) &&
                   le::u16(block, size - log::kCheckWordSize) == 0;
        }
        case log::BlockId::Attribute:
            return framedAs(block, log::BlockId::Attribute, log::attribute::kPayloadSize) &&
                   le::u16(block, log::attribute::kCheckWord) == 0;
        case log::BlockId::Position:
            return framedAs(block, log::BlockId::Position, log::position::kPayloadSize) &&
                   sumsMatch<log::position::kBlockSize>(block);
        case log::BlockId::ChannelStatus:
            return framedAs(block, log::BlockId::ChannelStatus, log::channels::kPayloadSize) &&
                   sumsMatch<log::channels::kBlockSize>(block);
        case log::BlockId::Measurements: {
            // Measurement blocks vary in length, so the payload size is taken from the block's own
            // length byte. It must be at least the fixed part, and the sum covers exactly that
            // payload plus framing.
            const std::size_t payload = block[log::kOffsetLength];
            return payload >= meas::kFixedPayloadSize &&
                   framedAs(block, log::BlockId::Measurements, payload) &&
                   log::checkWordIsSum(block, payload + log::kFrameOverhead);
        }
        // Ephemeris blocks and every unknown id fail here.
        default:
            return false;
    }
}

// Measurements and ephemerides are left out of this list.
bool convertedId(std::uint8_t id) {
    switch (static_cast<log::BlockId>(id)) {
        case log::BlockId::Identification:
        case log::BlockId::Event:
        case log::BlockId::Attribute:
        case log::BlockId::Position:
        case log::BlockId::ChannelStatus:
            return true;
        default:
            return false;
    }
}

bool isValidFix(std::uint8_t solutionMode) {
    // Mode 2 is a valid autonomous fix. Modes 4 and 7 are valid and differential. Mode 5 is
    // differential but not valid, so solutionOfMode returns NotValid for it.
    return solutionMode == 2 || solutionMode == 4 || solutionMode == 7;
}

bool isDifferentialFix(std::uint8_t solutionMode) {
    return solutionMode == 4 || solutionMode == 5 || solutionMode == 7;
}

// Modes 2, 4 and 5 map to Autonomous, Differential and NotValid. Any mode that is not valid is
// NotValid, whether or not it is differential.
Solution solutionOfMode(std::uint8_t solutionMode) {
    if (!isValidFix(solutionMode)) {
        return Solution::NotValid;
    }
    return isDifferentialFix(solutionMode) ? Solution::Differential : Solution::Autonomous;
}

const char* solutionName(Solution solution) {
    switch (solution) {
        case Solution::Autonomous:
            return "autonomous";
        case Solution::Differential:
            return "differential";
        case Solution::NotValid:
            return "not valid";
        // Unknown, and any value outside the enum, fall through to "unknown".
        case Solution::Unknown:
            break;
    }
    return "unknown";
}

}  // namespace zev::rawlog
