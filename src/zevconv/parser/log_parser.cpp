#include "zevconv/parser/log_parser.h"

#include <algorithm>
#include <array>

#include "zevconv/errors/errors.h"

namespace zev::conv {

namespace {

namespace layout = zev::log;

template <typename Data>
std::unique_ptr<VLogData> decoded(BlockBytes block) {
    auto data = std::make_unique_for_overwrite<Data>();
    if (data->Decode(block) != kDecodeAccepted) {
        return nullptr;
    }
    return data;
}

struct DecodedBlockKind {
    layout::BlockId id;
    std::unique_ptr<VLogData> (*decode)(BlockBytes block);
};

// The block ids the converter decodes, each with its class.
constexpr std::array kDecodedBlocks{
    DecodedBlockKind{layout::BlockId::Identification, &decoded<VLogDataMarconiZEV12>},
    DecodedBlockKind{layout::BlockId::Event, &decoded<VLogDataMarconiZEV14>},
    DecodedBlockKind{layout::BlockId::Attribute, &decoded<VLogDataMarconiZEV16>},
    DecodedBlockKind{layout::BlockId::Position, &decoded<VLogDataMarconiZEV21>},
    DecodedBlockKind{layout::BlockId::ChannelStatus, &decoded<VLogDataMarconiZEV33>},
};

const DecodedBlockKind* kindOf(std::uint8_t id) {
    const auto it = std::find_if(kDecodedBlocks.begin(), kDecodedBlocks.end(),
                                 [id](const auto& kind) { return layout::idByte(kind.id) == id; });
    return it == kDecodedBlocks.end() ? nullptr : &*it;
}

}  // namespace

bool VLogBuilderZEV::Decodes(std::uint8_t id) {
    return kindOf(id) != nullptr;
}

std::unique_ptr<VLogData> VLogBuilderZEV::Build(std::int32_t category, BlockBytes block) {
    if (category != kCategoryMarconi || block.size() <= layout::kOffsetId) {
        return nullptr;
    }
    const std::uint8_t id = block[layout::kOffsetId];
    if (m_epochs == MeasurementEpochs::Decoded &&
        id == layout::idByte(layout::BlockId::Measurements)) {
        return decoded<VLogDataMarconiZEV23>(block);
    }
    const DecodedBlockKind* kind = kindOf(id);
    return kind ? kind->decode(block) : nullptr;
}

VLogParserAbstract::VLogParserAbstract(std::istream& stream, std::int64_t endLimit,
                                       std::size_t readAhead)
    : m_reader(stream, readAhead == 0 ? kReadAheadSize : readAhead),
      m_endLimit(endLimit < 1 ? kNoLimit : endLimit),
      m_stream(stream) {}

std::unique_ptr<VLogData> VLogParserAbstract::NextData() {
    BlockBuffer buffer;
    for (;;) {
        try {
            std::size_t length = 0;
            std::int32_t category = 0;
            ReadNextBlock(length, buffer, category);
            if (category == 0) {
                break;
            }
            if (!m_builder) {
                m_builder = CreateBuilder();
            }
            if (auto data = m_builder->Build(category, BlockBytes(buffer.data(), length))) {
                return data;
            }
        } catch (const VXLogData&) {
            m_reader.Seek(m_behindLastBlock, LogReadBuffer::Origin::Start);
        }
    }
    m_reader.Seek(m_behindLastBlock, LogReadBuffer::Origin::Start);
    return nullptr;
}

VLogParserZEV::VLogParserZEV(std::istream& stream, std::int64_t endLimit, MeasurementEpochs epochs)
    : VLogParserAbstract(stream, endLimit, kReadAheadSize), m_epochs(epochs) {}

std::unique_ptr<VLogBuilderAbstract> VLogParserZEV::CreateBuilder() {
    return std::make_unique<VLogBuilderZEV>(m_epochs);
}

bool VLogParserZEV::ReadNextBlock(std::size_t& length, BlockBuffer& block, std::int32_t& category) {
    std::int64_t position = m_reader.Offset();
    std::int64_t remaining = m_endLimit - position;
    bool found = false;
    while (!found && remaining > 0 && m_reader.Good()) {
        m_reader.Seek(position, LogReadBuffer::Origin::Start);
        const auto window = m_reader.Window(kScanWindow);
        const std::size_t span = std::min(window.size(), kScanSpan);
        for (std::size_t i = 0; i < span; ++i) {
            if (window[i] != layout::kSync) {
                continue;
            }
            // A whole block must lie inside the window behind its sync byte.
            const std::size_t available = window.size() - i;
            if (available < kMinFrameWindow ||
                window[i + layout::kOffsetId] + window[i + layout::kOffsetComplement] != 255) {
                continue;
            }
            const std::size_t blockLength =
                window[i + layout::kOffsetLength] + layout::kFrameOverhead;
            if (blockLength > kMaxBlockSize || blockLength > available) {
                continue;
            }
            std::copy_n(window.begin() + static_cast<std::ptrdiff_t>(i), blockLength,
                        block.begin());
            length = blockLength;
            category = kCategoryMarconi;
            position += static_cast<std::int64_t>(i + blockLength);
            found = true;
            break;
        }
        if (!found) {
            position += static_cast<std::int64_t>(span);
            remaining -= static_cast<std::int64_t>(span);
        }
    }
    m_behindLastBlock = position;
    m_reader.Seek(position, LogReadBuffer::Origin::Start);
    if (!found) {
        length = 0;
        category = 0;
    }
    return found;
}

}  // namespace zev::conv
