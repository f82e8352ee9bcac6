#include "zevconv/parser/log_data.h"

#include <algorithm>

#include "format/le.h"

namespace zev::conv {

namespace {

namespace layout = zev::log;

// Sync, id and its complement, and the payload length the id requires.
bool framedAs(BlockBytes block, layout::BlockId id, std::size_t payloadSize) {
    return block.size() >= payloadSize + layout::kFrameOverhead &&
           block[layout::kOffsetId] == layout::idByte(id) &&
           block[layout::kOffsetId] + block[layout::kOffsetComplement] == 255 &&
           block[layout::kOffsetLength] == payloadSize;
}

// Both sums a position or channel block must satisfy: over the id's fixed size and over the
// length the scanner reported. For a well-formed block they are one and the same sum, taken
// once over a length known at compile time (the hot path of a log's parse).
template <std::size_t BlockSize>
bool sumsMatch(BlockBytes block) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < BlockSize - layout::kCheckWordSize; ++i) {
        sum += block[i];
    }
    return static_cast<std::uint16_t>(sum) == le::u16(block, BlockSize - layout::kCheckWordSize) &&
           (block.size() == BlockSize || layout::checkWordIsSum(block, block.size()));
}

template <typename Data>
std::uint16_t keep(Data& data, BlockBytes block) {
    std::copy_n(block.begin(), Data::kImageSize, data.image.begin());
    return kDecodeAccepted;
}

}  // namespace

namespace {

// Under AddressSanitizer every object goes back to the heap, so a use after delete is caught.
#if defined(__SANITIZE_ADDRESS__)
#define ZEV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEV_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef ZEV_ADDRESS_SANITIZER
constexpr bool kRecycle = false;
#else
constexpr bool kRecycle = true;
#endif
constexpr std::size_t kKeptSlots = 64;

// Every decoded block fits one slot; the largest is the identification block with its image.
constexpr std::size_t kSlotSize = 256;
static_assert(sizeof(VLogDataMarconiZEV12) <= kSlotSize);

// Free slots of this thread, returned to the heap when the thread ends.
class SlotCache {
  public:
    SlotCache() = default;
    SlotCache(const SlotCache&) = delete;
    SlotCache& operator=(const SlotCache&) = delete;
    ~SlotCache() {
        for (std::size_t i = 0; i < m_count; ++i) {
            ::operator delete(m_slots[i]);
        }
    }
    void* take() { return m_count > 0 ? m_slots[--m_count] : ::operator new(kSlotSize); }
    void give(void* slot) noexcept {
        if (m_count < kKeptSlots) {
            m_slots[m_count++] = slot;
        } else {
            ::operator delete(slot);
        }
    }

  private:
    std::array<void*, kKeptSlots> m_slots{};
    std::size_t m_count = 0;
};

thread_local SlotCache t_slots;

}  // namespace

void* VLogData::operator new(std::size_t size) {
    return kRecycle && size <= kSlotSize ? t_slots.take() : ::operator new(size);
}

void VLogData::operator delete(void* storage, std::size_t size) noexcept {
    if (kRecycle && size <= kSlotSize) {
        t_slots.give(storage);
    } else {
        ::operator delete(storage);
    }
}

std::uint16_t VLogData::Decode(BlockBytes /*block*/) {
    return kDecodeUnsupported;
}

// Receivers write the identification block with a check word of 0 or with the byte sum (the
// RINEX reader wants the sum); a log of either kind is a receiver log, so both are taken.
std::uint16_t VLogDataMarconiZEV12::Decode(BlockBytes block) {
    using namespace layout::identification;
    if (!framedAs(block, layout::BlockId::Identification, kPayloadSize) ||
        (le::u16(block, kCheckWord) != 0 && !sumsMatch<kBlockSize>(block))) {
        return kDecodeRejected;
    }
    return keep(*this, block);
}

std::uint16_t VLogDataMarconiZEV14::Decode(BlockBytes block) {
    using namespace layout::event;
    if (block.size() <= kCode) {
        return kDecodeRejected;
    }
    const std::size_t size = blockSize(block[kCode]);
    if (!framedAs(block, layout::BlockId::Event, size - layout::kFrameOverhead) ||
        le::u16(block, size - layout::kCheckWordSize) != 0) {
        return kDecodeRejected;
    }
    // A short event keeps the long form's width: code and feature number, zeros elsewhere.
    const std::size_t kept = size == kShortBlockSize ? kShortCheckWord : size;
    image.fill(0);
    std::copy_n(block.begin(), kept, image.begin());
    return kDecodeAccepted;
}

std::uint16_t VLogDataMarconiZEV16::Decode(BlockBytes block) {
    using namespace layout::attribute;
    if (!framedAs(block, layout::BlockId::Attribute, kPayloadSize) ||
        le::u16(block, kCheckWord) != 0) {
        return kDecodeRejected;
    }
    return keep(*this, block);
}

std::uint16_t VLogDataMarconiZEV21::Decode(BlockBytes block) {
    using namespace layout::position;
    if (!framedAs(block, layout::BlockId::Position, kPayloadSize) ||
        !sumsMatch<kBlockSize>(block)) {
        return kDecodeRejected;
    }
    return keep(*this, block);
}

std::uint16_t VLogDataMarconiZEV33::Decode(BlockBytes block) {
    using namespace layout::channels;
    if (!framedAs(block, layout::BlockId::ChannelStatus, kPayloadSize) ||
        !sumsMatch<kBlockSize>(block)) {
        return kDecodeRejected;
    }
    return keep(*this, block);
}

std::uint16_t VLogDataMarconiZEV23::Decode(BlockBytes block) {
    using namespace layout::measurements;
    if (block.size() <= layout::kOffsetLength) {
        return kDecodeRejected;
    }
    const std::size_t payloadSize = block[layout::kOffsetLength];
    if (payloadSize < kFixedPayloadSize ||
        !framedAs(block, layout::BlockId::Measurements, payloadSize) ||
        !layout::checkWordIsSum(block, payloadSize + layout::kFrameOverhead)) {
        return kDecodeRejected;
    }
    return keep(*this, block);
}

}  // namespace zev::conv
