#include "util/download/erase.h"

#include <fmt/format.h>

namespace zev::util {

std::optional<unsigned> eraseMemory(link::Session& session) {
    // The replies do not decide: a receiver that erased and went quiet has an empty table.
    session.link().EraseMemory();
    const auto allocation = session.untilDone([&] { return session.link().ReadAllocationTable(); });
    if (!allocation) {
        return std::nullopt;
    }
    return allocation->fileCount;
}

std::string notErasedMessage(unsigned filesLeft) {
    return fmt::format("A memória não foi apagada: o receptor ainda guarda {} arquivo(s).",
                       filesLeft);
}

}  // namespace zev::util
