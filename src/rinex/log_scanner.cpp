/*
 * Indexes the event and measurement block headers from the shared header scan, with the code and
 * feature number read from each block's first data bytes. The observation writer can then ask
 * which header follows an offset, and whether a given event lies ahead, without rescanning the
 * log.
 */
#include "rinex/log_scanner.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <tuple>

#include "format/le.h"

namespace zev::rinex {

namespace {

// Orders by code, then feature number, then offset, so the events of one code and feature form a
// run sorted by position.
bool eventOrder(const HeaderIndex::Header& a, const HeaderIndex::Header& b) {
    return std::tie(a.eventCode, a.featureNumber, a.offset) <
           std::tie(b.eventCode, b.featureNumber, b.offset);
}

}  // namespace

HeaderIndex::HeaderIndex(Bytes log) {
    rawlog::HeaderScanner scanner(log);
    while (const auto frame = scanner.next()) {
        if (frame->id != log::idByte(log::BlockId::Event) &&
            frame->id != log::idByte(log::BlockId::Measurements)) {
            continue;
        }
        // The header and the first data bytes, zeros past the end of the log.
        std::array<std::uint8_t, log::event::kAntennaHeight> head{};
        for (std::size_t i = 0; i < head.size(); ++i) {
            head[i] = rawlog::byteAt(log, frame->offset + i);
        }
        m_headers.push_back({frame->offset, frame->id, le::u8(head, log::event::kCode),
                             le::u16(head, log::event::kFeatureNumber)});
    }
    std::copy_if(m_headers.begin(), m_headers.end(), std::back_inserter(m_events),
                 [](const Header& h) { return h.id == log::idByte(log::BlockId::Event); });
    std::sort(m_events.begin(), m_events.end(), eventOrder);
}

const HeaderIndex::Header* HeaderIndex::firstFrom(std::size_t offset) const {
    // This binary search relies on m_headers being in ascending offset order, as the scan yields
    // them.
    const auto first =
        std::lower_bound(m_headers.begin(), m_headers.end(), offset,
                         [](const Header& header, std::size_t at) { return header.offset < at; });
    return first == m_headers.end() ? nullptr : &*first;
}

bool HeaderIndex::hasEventFrom(std::size_t offset, std::uint8_t code,
                               std::uint16_t featureNumber) const {
    const Header probe{offset, log::idByte(log::BlockId::Event), code, featureNumber};
    // lower_bound finds the first event of this code and feature at or after `offset`. When there
    // is none, it lands on the next run or the end, so the code and feature are checked again.
    const auto found = std::lower_bound(m_events.begin(), m_events.end(), probe, eventOrder);
    return found != m_events.end() && found->eventCode == code &&
           found->featureNumber == featureNumber;
}

}  // namespace zev::rinex
