/*
 * Turns a log stream into decoded blocks. ReadNextBlock has the framer search read-ahead windows
 * from the reader's offset for the next framed block and copies it out. NextData hands each framed
 * block to the builder and skips those it refuses, until one decodes or the data ends. The builder
 * picks the decoded type by the id byte and decodes measurement blocks only when they were asked
 * for. The reader's offset is the state carried from one call to the next.
 */
#include "zevconv/parser/log_parser.h"

#include <algorithm>

#include "rawlog/framer.h"

namespace zev::conv {

namespace {

namespace layout = zev::log;

// Decoding into a local first means a rejected block yields no value at all, not a half-filled
// one.
template <typename Data>
std::optional<VLogBlock> decoded(BlockBytes block) {
    Data data;
    if (data.Decode(block) != kDecodeAccepted) {
        return std::nullopt;
    }
    return data;
}

}  // namespace

std::optional<VLogBlock> VLogBuilderZEV::Build(std::int32_t category, BlockBytes block) const {
    // The size check keeps the id byte read below in range. A block no longer than the id offset,
    // or of another category, yields nothing.
    if (category != kCategoryMarconi || block.size() <= layout::kOffsetId) {
        return std::nullopt;
    }
    switch (static_cast<layout::BlockId>(block[layout::kOffsetId])) {
        case layout::BlockId::Identification:
            return decoded<VLogDataMarconiZEV12>(block);
        case layout::BlockId::Event:
            return decoded<VLogDataMarconiZEV14>(block);
        case layout::BlockId::Attribute:
            return decoded<VLogDataMarconiZEV16>(block);
        case layout::BlockId::Position:
            return decoded<VLogDataMarconiZEV21>(block);
        case layout::BlockId::ChannelStatus:
            return decoded<VLogDataMarconiZEV33>(block);
        case layout::BlockId::Measurements:
            if (m_epochs == MeasurementEpochs::Decoded) {
                return decoded<VLogDataMarconiZEV23>(block);
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

VLogParserZEV::VLogParserZEV(std::istream& stream, std::int64_t endLimit, MeasurementEpochs epochs)
    : m_reader(stream, kReadAheadSize),
      m_endLimit(endLimit < 1 ? kNoLimit : endLimit),
      m_builder(epochs) {}

std::optional<VLogBlock> VLogParserZEV::NextData() {
    BlockBuffer buffer;
    std::size_t length = 0;
    std::int32_t category = 0;
    while (ReadNextBlock(length, buffer, category)) {
        if (auto data = m_builder.Build(category, BlockBytes(buffer.data(), length))) {
            return data;
        }
    }
    return std::nullopt;
}

bool VLogParserZEV::ReadNextBlock(std::size_t& length, BlockBuffer& block, std::int32_t& category) {
    std::int64_t position = m_reader.Offset();
    const auto frame = rawlog::ReadAheadWindow::search(
        [this](std::int64_t at) -> rawlog::Bytes {
            // Once the stream is no longer good, each fetch returns an empty window without
            // seeking.
            if (!m_reader.Good()) {
                return {};
            }
            m_reader.Seek(at, LogReadBuffer::Origin::Start);
            return m_reader.Window(rawlog::ReadAheadWindow::kWindow);
        },
        position, m_endLimit);
    // Each window fetch moved the reader's offset, so the reader is set back to `position` after
    // the search, whether or not a frame was found.
    m_reader.Seek(position, LogReadBuffer::Origin::Start);
    if (!frame) {
        length = 0;
        category = 0;
        return false;
    }
    std::copy(frame->block.begin(), frame->block.end(), block.begin());
    length = frame->block.size();
    category = kCategoryMarconi;
    return true;
}

}  // namespace zev::conv
