// The converter's receiver log parser: a block scanner over a read-ahead buffer, a builder
// that turns framed blocks into decoded objects, and NextData, which hands the caller one
// decoded block at a time. Blocks that do not pass their id's checks are dropped silently.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <limits>
#include <memory>
#include <span>

#include "zevconv/parser/log_data.h"
#include "zevconv/parser/log_read_buffer.h"

namespace zev::conv {

inline constexpr std::size_t kBlockBufferSize = 3084;  // caller's buffer for one framed block
inline constexpr std::size_t kReadAheadSize = 4096;    // each of the two read-ahead buffers
inline constexpr std::size_t kScanWindow = 512;        // bytes made available per scan step
inline constexpr std::size_t kScanSpan = 256;          // bytes searched for a sync per step
inline constexpr std::size_t kMaxBlockSize = 256;      // longest block accepted (N <= 250)
inline constexpr std::size_t kMinFrameWindow = 9;      // bytes needed behind a sync to frame
inline constexpr std::int64_t kNoLimit = std::numeric_limits<std::int32_t>::max();

using BlockBuffer = std::array<std::uint8_t, kBlockBufferSize>;

class VLogBuilderAbstract {
  public:
    virtual ~VLogBuilderAbstract() = default;
    // A new decoded block for a framed block, or none.
    virtual std::unique_ptr<VLogData> Build(std::int32_t category, BlockBytes block) = 0;
};

// Whether measurement blocks (23) become decoded blocks too: only a reader that dates by them
// asks for them (the converter's blocks are 12, 14, 16, 21 and 33).
enum class MeasurementEpochs { Skipped, Decoded };

class VLogBuilderZEV final : public VLogBuilderAbstract {
  public:
    explicit VLogBuilderZEV(MeasurementEpochs epochs = MeasurementEpochs::Skipped)
        : m_epochs(epochs) {}
    // Whether blocks of this id become decoded blocks (when they pass their checks), measurement
    // epochs skipped.
    static bool Decodes(std::uint8_t id);
    std::unique_ptr<VLogData> Build(std::int32_t category, BlockBytes block) override;

  private:
    MeasurementEpochs m_epochs;
};

class VLogParserAbstract {
  public:
    // `endLimit` below 1 means no limit; `readAhead` 0 means 4096 bytes. The stream stays
    // the caller's.
    VLogParserAbstract(std::istream& stream, std::int64_t endLimit, std::size_t readAhead);
    VLogParserAbstract(const VLogParserAbstract&) = delete;
    VLogParserAbstract& operator=(const VLogParserAbstract&) = delete;
    virtual ~VLogParserAbstract() = default;

    virtual std::unique_ptr<VLogBuilderAbstract> CreateBuilder() = 0;
    // Finds the next framed block, copies it to `block` and reports its length and category
    // (0 and 0 at the end). Returns whether a block was found.
    virtual bool ReadNextBlock(std::size_t& length, BlockBuffer& block, std::int32_t& category) = 0;

    // The next decoded block, or none at the end of the data.
    std::unique_ptr<VLogData> NextData();

    // The stream position the read-ahead has reached (what tellg would give, without asking
    // the file); -1 once it has met the end.
    std::int64_t StreamPosition() const { return m_reader.StreamPosition(); }

  protected:
    LogReadBuffer m_reader;
    std::int64_t m_endLimit;
    std::int64_t m_behindLastBlock = kNoLimit;
    std::unique_ptr<VLogBuilderAbstract> m_builder;
    std::istream& m_stream;
};

class VLogParserZEV final : public VLogParserAbstract {
  public:
    // `stream`: the log file opened in binary mode, positioned where parsing starts.
    VLogParserZEV(std::istream& stream, std::int64_t endLimit,
                  MeasurementEpochs epochs = MeasurementEpochs::Skipped);

    std::unique_ptr<VLogBuilderAbstract> CreateBuilder() override;
    bool ReadNextBlock(std::size_t& length, BlockBuffer& block, std::int32_t& category) override;

  private:
    MeasurementEpochs m_epochs;
};

}  // namespace zev::conv
