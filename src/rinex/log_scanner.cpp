#include "rinex/log_scanner.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <tuple>

#include "format/le.h"

namespace zev::rinex {

namespace {

bool eventOrder(const HeaderIndex::Header& a, const HeaderIndex::Header& b) {
    return std::tie(a.eventCode, a.featureNumber, a.offset) <
           std::tie(b.eventCode, b.featureNumber, b.offset);
}

}  // namespace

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
            head[i] = rawlog::byteAt(log, offset + i);
        }
        const std::uint8_t id = head[log::kOffsetId];
        if (rawlog::framesAt(log, offset) && (id == log::idByte(log::BlockId::Event) ||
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
