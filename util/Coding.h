#pragma once

// Little-endian fields of binary file formats (BIFF records, compound-file sectors, zip
// headers), read and written byte by byte so that the host's byte order and alignment never
// matter. Readers check the length first; these only decode.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace util {

inline std::uint8_t GetU8(std::string_view data, std::size_t at) {
    return static_cast<std::uint8_t>(data[at]);
}
inline std::uint16_t GetU16(std::string_view data, std::size_t at) {
    return static_cast<std::uint16_t>(GetU8(data, at) | (GetU8(data, at + 1) << 8));
}
inline std::uint32_t GetU32(std::string_view data, std::size_t at) {
    return static_cast<std::uint32_t>(GetU16(data, at)) |
           (static_cast<std::uint32_t>(GetU16(data, at + 2)) << 16);
}
inline std::uint64_t GetU64(std::string_view data, std::size_t at) {
    return static_cast<std::uint64_t>(GetU32(data, at)) |
           (static_cast<std::uint64_t>(GetU32(data, at + 4)) << 32);
}
inline double GetF64(std::string_view data, std::size_t at) {
    const std::uint64_t bits = GetU64(data, at);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Overwrites a field of data already written.
inline void PutU16At(std::string& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<char>(v & 0xff);
    out[at + 1] = static_cast<char>(v >> 8);
}
inline void PutU32At(std::string& out, std::size_t at, std::uint32_t v) {
    PutU16At(out, at, static_cast<std::uint16_t>(v & 0xffff));
    PutU16At(out, at + 2, static_cast<std::uint16_t>(v >> 16));
}
inline void PutU64At(std::string& out, std::size_t at, std::uint64_t v) {
    PutU32At(out, at, static_cast<std::uint32_t>(v & 0xffffffffu));
    PutU32At(out, at + 4, static_cast<std::uint32_t>(v >> 32));
}

// Each appends its field's bytes at once: one append, not one per byte.
inline void AppendU8(std::string& out, std::uint8_t v) {
    out.push_back(static_cast<char>(v));
}
inline void AppendU16(std::string& out, std::uint16_t v) {
    const char bytes[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    out.append(bytes, sizeof bytes);
}
inline void AppendU32(std::string& out, std::uint32_t v) {
    const char bytes[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                           static_cast<char>((v >> 16) & 0xff), static_cast<char>(v >> 24)};
    out.append(bytes, sizeof bytes);
}
inline void AppendU64(std::string& out, std::uint64_t v) {
    char bytes[8];
    for (std::size_t i = 0; i < sizeof bytes; ++i)
        bytes[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    out.append(bytes, sizeof bytes);
}
inline void AppendF64(std::string& out, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    AppendU64(out, bits);
}

}  // namespace util
