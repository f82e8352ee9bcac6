// The converter's receiver log parser: the stream adapter over the log's framer. It steps
// through the stream by the converter's read-ahead windows (rawlog/framer.h, ReadAheadWindow),
// the builder turns each framed block into a decoded block, and NextData hands the caller one
// decoded block at a time. Blocks that do not pass their id's checks are dropped silently.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>

#include "rawlog/framer.h"
#include "zevconv/parser/log_data.h"
#include "zevconv/parser/log_read_buffer.h"

namespace zev::conv {

inline constexpr std::size_t kBlockBufferSize = 3084;  // caller's buffer for one framed block
inline constexpr std::size_t kReadAheadSize = 4096;    // each of the two read-ahead buffers
inline constexpr std::int64_t kNoLimit = rawlog::ReadAheadWindow::kNoLimit;

using BlockBuffer = std::array<std::uint8_t, kBlockBufferSize>;

// Whether measurement blocks (23) become decoded blocks too: only a reader that dates by them
// asks for them (the converter's blocks are 12, 14, 16, 21 and 33).
enum class MeasurementEpochs { Skipped, Decoded };

class VLogBuilderZEV {
  public:
    explicit VLogBuilderZEV(MeasurementEpochs epochs = MeasurementEpochs::Skipped)
        : m_epochs(epochs) {}
    // A decoded block for a framed block, or none.
    std::optional<VLogBlock> Build(std::int32_t category, BlockBytes block) const;

  private:
    MeasurementEpochs m_epochs;
};

class VLogParserZEV {
  public:
    // `stream`: the log file opened in binary mode, positioned where parsing starts; it stays
    // the caller's. `endLimit` below 1 means no limit.
    VLogParserZEV(std::istream& stream, std::int64_t endLimit,
                  MeasurementEpochs epochs = MeasurementEpochs::Skipped);
    VLogParserZEV(const VLogParserZEV&) = delete;
    VLogParserZEV& operator=(const VLogParserZEV&) = delete;

    // Finds the next framed block, copies it to `block` and reports its length and category
    // (0 and 0 at the end). Returns whether a block was found.
    bool ReadNextBlock(std::size_t& length, BlockBuffer& block, std::int32_t& category);

    // The next decoded block, or none at the end of the data.
    std::optional<VLogBlock> NextData();

    // The stream position the read-ahead has reached (what tellg would give, without asking
    // the file); -1 once it has met the end.
    std::int64_t StreamPosition() const { return m_reader.StreamPosition(); }

  private:
    LogReadBuffer m_reader;
    std::int64_t m_endLimit;
    VLogBuilderZEV m_builder;
};

}  // namespace zev::conv
