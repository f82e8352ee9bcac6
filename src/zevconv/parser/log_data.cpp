/*
 * Decodes framed receiver log blocks into fixed-size images. A block is accepted only if it passes
 * the shared converter checks and its id byte matches the type's id; its leading bytes are then
 * copied into the image. The template's Decode is instantiated here for each block type the parser
 * builds. The event type has its own Decode so that short events keep the long form's width.
 */
#include "zevconv/parser/log_data.h"

#include <algorithm>

namespace zev::conv {

namespace {

bool passes(BlockBytes block, zev::log::BlockId id) {
    return rawlog::passesConverterChecks(block) &&
           block[zev::log::kOffsetId] == zev::log::idByte(id);
}

}  // namespace

template <std::size_t ImageSize, std::int32_t Type, zev::log::BlockId Id>
std::uint16_t VLogDataMarconiImage<ImageSize, Type, Id>::Decode(BlockBytes block) {
    if (!passes(block, Id)) {
        return kDecodeRejected;
    }
    // For measurements ImageSize is kRecords, so only the bytes before the satellite records are
    // kept.
    std::copy_n(block.begin(), ImageSize, image.begin());
    return kDecodeAccepted;
}

template struct VLogDataMarconiImage<zev::log::identification::kBlockSize, kTypeIdentification,
                                     zev::log::BlockId::Identification>;
template struct VLogDataMarconiImage<zev::log::attribute::kBlockSize, kTypeAttribute,
                                     zev::log::BlockId::Attribute>;
template struct VLogDataMarconiImage<zev::log::position::kBlockSize, kTypePosition,
                                     zev::log::BlockId::Position>;
template struct VLogDataMarconiImage<zev::log::channels::kBlockSize, kTypeChannelStatus,
                                     zev::log::BlockId::ChannelStatus>;
template struct VLogDataMarconiImage<zev::log::measurements::kRecords, kTypeMeasurementEpoch,
                                     zev::log::BlockId::Measurements>;

std::uint16_t VLogDataMarconiZEV14::Decode(BlockBytes block) {
    if (!passes(block, zev::log::BlockId::Event)) {
        return kDecodeRejected;
    }
    // A short event keeps the long form's width: code and feature number, zeros elsewhere.
    namespace event = zev::log::event;
    const std::size_t size = event::blockSize(block[event::kCode]);
    // A short event keeps only the bytes before its check word, and any other size is copied
    // whole. The fill beforehand leaves the rest of the 27-byte image zero.
    const std::size_t kept = size == event::kShortBlockSize ? event::kShortCheckWord : size;
    image.fill(0);
    std::copy_n(block.begin(), kept, image.begin());
    return kDecodeAccepted;
}

}  // namespace zev::conv
