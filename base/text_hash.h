// A fast 64-bit hash of a text, made for token texts (mostly under 16 bytes): a text of up to
// 16 bytes is read in at most two overlapping loads and mixed by one 128-bit product, so
// hashing a token costs a few cycles instead of a library call. Values hold within one run
// only (tables and checks in memory): never store them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace lodmatch {
namespace text_hash_detail {

inline uint64_t load64(const unsigned char* p) {
    uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}
inline uint64_t load32(const unsigned char* p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}
__extension__ using Product = unsigned __int128;  // a GCC type: marked so -Wpedantic passes it

// The two halves of a * b folded together.
inline uint64_t mix(uint64_t a, uint64_t b) {
    const Product product = static_cast<Product>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

inline constexpr uint64_t key0 = 0xa0761d6478bd642full;
inline constexpr uint64_t key1 = 0xe7037ed1a0b428dbull;

}  // namespace text_hash_detail

inline uint64_t quickTextHash(std::string_view text) {
    using namespace text_hash_detail;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    uint64_t seed = key0 ^ n;
    uint64_t a = 0;
    uint64_t b = 0;
    if (n <= 16) {
        if (n >= 8) {
            a = load64(p);
            b = load64(p + n - 8);
        } else if (n >= 4) {
            a = load32(p);
            b = load32(p + n - 4);
        } else if (n > 0) {
            a = uint64_t{p[0]} << 16 | uint64_t{p[n >> 1]} << 8 | p[n - 1];
        }
    } else {
        std::size_t i = 0;
        for (; n - i > 16; i += 16) seed = mix(load64(p + i) ^ key1, load64(p + i + 8) ^ seed);
        a = load64(p + n - 16);
        b = load64(p + n - 8);
    }
    return mix(key1 ^ n, mix(a ^ key1, b ^ seed));
}

}  // namespace lodmatch
