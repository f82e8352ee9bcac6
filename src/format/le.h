// Little-endian field access for the receiver's byte layouts (log blocks, memory blocks,
// parameter record, data files). Fields are read and written by offset through memcpy-free
// byte arithmetic, never by laying a struct over a buffer; every access is bounds-checked.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "format/text.h"

namespace le {

using Bytes = std::span<const std::uint8_t>;
using MutableBytes = std::span<std::uint8_t>;

// Thrown when a field would lie (partly) outside its buffer.
class RangeError : public std::out_of_range {
  public:
    using std::out_of_range::out_of_range;
};

// Out of line, so that the check inlined into every field access stays two comparisons.
[[noreturn]] [[gnu::noinline, gnu::cold]] inline void throwOutside(std::size_t size,
                                                                   std::size_t offset,
                                                                   std::size_t width) {
    throw RangeError("field at offset " + std::to_string(offset) + " (" + std::to_string(width) +
                     " bytes) outside a buffer of " + std::to_string(size) + " bytes");
}

inline void require(std::size_t size, std::size_t offset, std::size_t width) {
    if (offset > size || width > size - offset) [[unlikely]] {
        throwOutside(size, offset, width);
    }
}

template <typename T>
T load(Bytes bytes, std::size_t offset) {
    static_assert(std::is_unsigned_v<T>);
    require(bytes.size(), offset, sizeof(T));
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        value |= static_cast<T>(static_cast<T>(bytes[offset + i]) << (8 * i));
    }
    return value;
}

template <typename T>
void store(MutableBytes bytes, std::size_t offset, T value) {
    static_assert(std::is_unsigned_v<T>);
    require(bytes.size(), offset, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

inline std::uint8_t u8(Bytes b, std::size_t offset) {
    return load<std::uint8_t>(b, offset);
}
inline std::uint16_t u16(Bytes b, std::size_t offset) {
    return load<std::uint16_t>(b, offset);
}
inline std::uint32_t u32(Bytes b, std::size_t offset) {
    return load<std::uint32_t>(b, offset);
}
inline std::uint64_t u64(Bytes b, std::size_t offset) {
    return load<std::uint64_t>(b, offset);
}
inline std::int16_t i16(Bytes b, std::size_t offset) {
    return std::bit_cast<std::int16_t>(u16(b, offset));
}
inline std::int32_t i32(Bytes b, std::size_t offset) {
    return std::bit_cast<std::int32_t>(u32(b, offset));
}
inline float f32(Bytes b, std::size_t offset) {
    return std::bit_cast<float>(u32(b, offset));
}
inline double f64(Bytes b, std::size_t offset) {
    return std::bit_cast<double>(u64(b, offset));
}

// A fixed-width text field as it stands, every byte of the width.
inline std::string_view rawText(Bytes b, std::size_t offset, std::size_t width) {
    require(b.size(), offset, width);
    return {reinterpret_cast<const char*>(b.data() + offset), width};
}

// A fixed-width text field up to its first NUL, with leading and trailing blanks removed.
inline std::string text(Bytes b, std::size_t offset, std::size_t width) {
    std::string_view s = rawText(b, offset, width);
    return std::string(zev::text::trimmed(s.substr(0, s.find('\0'))));
}

inline void putU8(MutableBytes b, std::size_t offset, std::uint8_t v) {
    store(b, offset, v);
}
inline void putU16(MutableBytes b, std::size_t offset, std::uint16_t v) {
    store(b, offset, v);
}
inline void putU32(MutableBytes b, std::size_t offset, std::uint32_t v) {
    store(b, offset, v);
}
inline void putU64(MutableBytes b, std::size_t offset, std::uint64_t v) {
    store(b, offset, v);
}
inline void putI16(MutableBytes b, std::size_t offset, std::int16_t v) {
    store(b, offset, std::bit_cast<std::uint16_t>(v));
}
inline void putI32(MutableBytes b, std::size_t offset, std::int32_t v) {
    store(b, offset, std::bit_cast<std::uint32_t>(v));
}
inline void putF32(MutableBytes b, std::size_t offset, float v) {
    store(b, offset, std::bit_cast<std::uint32_t>(v));
}
inline void putF64(MutableBytes b, std::size_t offset, double v) {
    store(b, offset, std::bit_cast<std::uint64_t>(v));
}

// Writes text into a fixed-width field, cut to the width and padded with `pad`.
inline void putText(MutableBytes b, std::size_t offset, std::size_t width, std::string_view s,
                    char pad = '\0') {
    require(b.size(), offset, width);
    for (std::size_t i = 0; i < width; ++i) {
        b[offset + i] = static_cast<std::uint8_t>(i < s.size() ? s[i] : pad);
    }
}

// Reads little-endian fields one after another from a buffer; a field that would run past
// its end throws RangeError and reads nothing.
class Reader {
  public:
    explicit Reader(Bytes in) : m_in(in) {}

    std::uint8_t u8() { return take<std::uint8_t>(); }
    std::uint16_t u16() { return take<std::uint16_t>(); }
    std::uint32_t u32() { return take<std::uint32_t>(); }
    std::uint64_t u64() { return take<std::uint64_t>(); }
    float f32() { return std::bit_cast<float>(u32()); }
    double f64() { return std::bit_cast<double>(u64()); }
    Bytes bytes(std::size_t count) {
        require(m_in.size(), m_at, count);
        const Bytes field = m_in.subspan(m_at, count);
        m_at += count;
        return field;
    }
    std::size_t remaining() const { return m_in.size() - m_at; }

  private:
    template <typename T>
    T take() {
        const T value = load<T>(m_in, m_at);
        m_at += sizeof(T);
        return value;
    }

    Bytes m_in;
    std::size_t m_at = 0;
};

// Appends little-endian fields to a growing byte vector.
class Writer {
  public:
    explicit Writer(std::vector<std::uint8_t>& out) : m_out(out) {}

    Writer& u8(std::uint8_t v) { return append(v); }
    Writer& u16(std::uint16_t v) { return append(v); }
    Writer& u32(std::uint32_t v) { return append(v); }
    Writer& u64(std::uint64_t v) { return append(v); }
    Writer& i16(std::int16_t v) { return append(std::bit_cast<std::uint16_t>(v)); }
    Writer& i32(std::int32_t v) { return append(std::bit_cast<std::uint32_t>(v)); }
    Writer& f32(float v) { return append(std::bit_cast<std::uint32_t>(v)); }
    Writer& f64(double v) { return append(std::bit_cast<std::uint64_t>(v)); }
    Writer& bytes(Bytes b) {
        m_out.insert(m_out.end(), b.begin(), b.end());
        return *this;
    }
    Writer& text(std::string_view s, std::size_t width, char pad = '\0') {
        const std::size_t at = m_out.size();
        m_out.resize(at + width);
        putText(m_out, at, width, s, pad);
        return *this;
    }
    Writer& zeros(std::size_t count) {
        m_out.insert(m_out.end(), count, 0);
        return *this;
    }

  private:
    template <typename T>
    Writer& append(T v) {
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            m_out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
        return *this;
    }

    std::vector<std::uint8_t>& m_out;
};

}  // namespace le
