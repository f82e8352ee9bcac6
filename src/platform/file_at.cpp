/*
 * Opens an existing file write-only, with no create or truncate flag, and writes byte ranges at
 * absolute offsets. On POSIX each write is a pwrite, which leaves the descriptor's offset
 * untouched, repeated until every byte is out. On Windows it seeks and then writes once. The
 * destructor closes the descriptor.
 */
#include "platform/file_at.h"

#include <fcntl.h>

#if defined(_WIN32)
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace zev::platform {

FileAt::FileAt(const std::filesystem::path& path) {
#if defined(_WIN32)
    _wsopen_s(&m_descriptor, path.c_str(), _O_WRONLY | _O_BINARY, _SH_DENYNO, _S_IWRITE);
#else
    m_descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
#endif
}

FileAt::~FileAt() {
    if (isOpen()) {
#if defined(_WIN32)
        _close(m_descriptor);
#else
        ::close(m_descriptor);
#endif
    }
}

bool FileAt::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (!isOpen()) {
        return false;
    }
#if defined(_WIN32)
    // No positional write in the C runtime: seek, then write (nothing else uses this handle).
    if (_lseeki64(m_descriptor, static_cast<__int64>(offset), SEEK_SET) < 0) {
        return false;
    }
    // One write only: a count short of the full size is a failure, with no retry.
    return _write(m_descriptor, bytes.data(), static_cast<unsigned>(bytes.size())) ==
           static_cast<int>(bytes.size());
#else
    while (!bytes.empty()) {
        const ssize_t written =
            ::pwrite(m_descriptor, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        // A write of zero bytes counts as failure, so the loop cannot spin forever.
        if (written <= 0) {
            return false;
        }
        // After a partial write, both the span and the offset move forward, so the rest lands
        // right after it.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
#endif
}

}  // namespace zev::platform
