#include "rinex/log_scanner.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <tuple>

#include "format/le.h"

namespace zev::rinex {

namespace {

std::uint8_t byteAt(Bytes log, std::size_t offset) {
    return offset < log.size() ? log[offset] : 0;
}

bool framesAt(Bytes log, std::size_t offset) {
    return byteAt(log, offset + log::kOffsetId) + byteAt(log, offset + log::kOffsetComplement) ==
           255;
}

bool eventOrder(const HeaderIndex::Header& a, const HeaderIndex::Header& b) {
    return std::tie(a.eventCode, a.featureNumber, a.offset) <
           std::tie(b.eventCode, b.featureNumber, b.offset);
}

}  // namespace

std::optional<Frame> BlockScanner::next() {
    while (m_position < m_log.size()) {
        const auto* start = m_log.data() + m_position;
        const auto* sync = static_cast<const std::uint8_t*>(
            std::memchr(start, log::kSync, m_log.size() - m_position));
        if (sync == nullptr) {
            m_position = m_log.size();
            break;
        }
        const std::size_t offset = static_cast<std::size_t>(sync - m_log.data());
        if (!framesAt(m_log, offset)) {
            m_position = offset + 1;
            continue;
        }
        const std::size_t length = byteAt(m_log, offset + log::kOffsetLength);
        const std::size_t size = length + log::kFrameOverhead;
        m_position = offset + size;

        Frame frame;
        frame.offset = offset;
        frame.id = m_log[offset + log::kOffsetId];
        if (offset + size <= m_log.size()) {
            frame.block = m_log.subspan(offset, size);
        } else {
            m_padded.fill(0);
            std::copy(m_log.begin() + static_cast<std::ptrdiff_t>(offset), m_log.end(),
                      m_padded.begin());
            frame.block = Bytes(m_padded.data(), size);
        }
        frame.checksumOk = log::checkWordIsSum(frame.block, size);
        return frame;
    }
    return std::nullopt;
}

std::optional<WeekTime> positionTime(Bytes block) {
    constexpr std::size_t kCoordinatesEnd = log::position::kZ + 8;
    if (block.size() < kCoordinatesEnd) {
        return std::nullopt;
    }
    const WeekTime time{le::u16(block, log::position::kWeek),
                        le::f64(block, log::position::kTimeOfWeek)};
    if (!plausibleTimeOfWeek(time.timeOfWeek)) {
        return std::nullopt;
    }
    return time;
}

std::optional<WeekTime> firstPosition(Bytes log) {
    BlockScanner scanner(log);
    while (const auto frame = scanner.next()) {
        if (frame->id == log::idByte(log::BlockId::Position) && frame->checksumOk) {
            if (const auto time = positionTime(frame->block)) {
                return time;
            }
        }
    }
    return std::nullopt;
}

HeaderIndex::HeaderIndex(Bytes log) {
    const auto* data = log.data();
    std::size_t offset = 0;
    while (offset < log.size()) {
        const auto* sync = static_cast<const std::uint8_t*>(
            std::memchr(data + offset, log::kSync, log.size() - offset));
        if (sync == nullptr) {
            break;
        }
        offset = static_cast<std::size_t>(sync - data);
        // The header and the first data bytes, zeros past the end of the log.
        std::array<std::uint8_t, log::event::kAntennaHeight> head{};
        for (std::size_t i = 0; i < head.size(); ++i) {
            head[i] = byteAt(log, offset + i);
        }
        const std::uint8_t id = head[log::kOffsetId];
        if (framesAt(log, offset) && (id == log::idByte(log::BlockId::Event) ||
                                      id == log::idByte(log::BlockId::Measurements))) {
            m_headers.push_back({offset, id, le::u8(head, log::event::kCode),
                                 le::u16(head, log::event::kFeatureNumber)});
        }
        ++offset;
    }
    std::copy_if(m_headers.begin(), m_headers.end(), std::back_inserter(m_events),
                 [](const Header& h) { return h.id == log::idByte(log::BlockId::Event); });
    std::sort(m_events.begin(), m_events.end(), eventOrder);
}

const HeaderIndex::Header* HeaderIndex::firstFrom(std::size_t offset) const {
    const auto first =
        std::lower_bound(m_headers.begin(), m_headers.end(), offset,
                         [](const Header& header, std::size_t at) { return header.offset < at; });
    return first == m_headers.end() ? nullptr : &*first;
}

bool HeaderIndex::hasEventFrom(std::size_t offset, std::uint8_t code,
                               std::uint16_t featureNumber) const {
    const Header probe{offset, log::idByte(log::BlockId::Event), code, featureNumber};
    const auto found = std::lower_bound(m_events.begin(), m_events.end(), probe, eventOrder);
    return found != m_events.end() && found->eventCode == code &&
           found->featureNumber == featureNumber;
}

}  // namespace zev::rinex
