// Any byte sequence as a log: the parser ends, never crashes, and returns only sound blocks.
#include <cstdint>
#include <sstream>
#include <string>

#include "zevconv/parser/log_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    // Measurement epochs decoded for half of the inputs, as a reader of a raw-only log asks.
    const bool epochs = size % 2 == 1;
    zev::conv::VLogParserZEV parser(
        in, 0,
        epochs ? zev::conv::MeasurementEpochs::Decoded : zev::conv::MeasurementEpochs::Skipped);
    const std::int32_t lastType =
        epochs ? zev::conv::kTypeMeasurementEpoch : zev::conv::kTypeChannelStatus;
    std::size_t blocks = 0;
    while (auto block = parser.NextData()) {
        if (block->type < zev::conv::kTypeIdentification || block->type > lastType) {
            __builtin_trap();
        }
        if (++blocks > size) {
            __builtin_trap();  // more blocks than bytes: the scan went backwards
        }
    }
    return 0;
}
