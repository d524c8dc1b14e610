#pragma once
// Little- and big-endian integers in file bytes.

#include <cstdint>

namespace dbase::detail {

inline std::uint16_t le16(const char* p) {
    auto u = reinterpret_cast<const unsigned char*>(p);
    return std::uint16_t(u[1] << 8 | u[0]);
}
inline std::uint32_t le32(const char* p) {
    auto u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[3]) << 24 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[1]) << 8 | u[0];
}
inline std::int64_t le64(const char* p) {
    std::uint64_t lo = le32(p), hi = le32(p + 4);
    return std::int64_t(hi << 32 | lo);
}
inline void putLe16(char* p, std::uint32_t v) {
    p[0] = char(v);
    p[1] = char(v >> 8);
}
inline void putLe32(char* p, std::uint32_t v) {
    p[0] = char(v);
    p[1] = char(v >> 8);
    p[2] = char(v >> 16);
    p[3] = char(v >> 24);
}
inline void putLe64(char* p, std::uint64_t v) {
    putLe32(p, std::uint32_t(v));
    putLe32(p + 4, std::uint32_t(v >> 32));
}
inline std::uint32_t be32(const char* p) {
    auto u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 | u[3];
}
inline void putBe32(char* p, std::uint32_t v) {
    p[0] = char(v >> 24);
    p[1] = char(v >> 16);
    p[2] = char(v >> 8);
    p[3] = char(v);
}

} // namespace dbase::detail
