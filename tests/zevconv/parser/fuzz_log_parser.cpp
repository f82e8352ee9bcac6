// Any byte sequence as a log: the parser ends, never crashes, and returns only sound blocks.
#include <cstdint>
#include <sstream>
#include <string>

#include "zevconv/parser/log_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    zev::conv::VLogParserZEV parser(in, 0);
    std::size_t blocks = 0;
    while (auto block = parser.NextData()) {
        if (block->type < zev::conv::kTypeIdentification ||
            block->type > zev::conv::kTypeChannelStatus) {
            __builtin_trap();
        }
        if (++blocks > size) {
            __builtin_trap();  // more blocks than bytes: the scan went backwards
        }
    }
    return 0;
}
