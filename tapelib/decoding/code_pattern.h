// Machine code a loader's boot file or first file carries, matched with
// gaps for the bytes that vary (zero-page places, branch offsets, the
// values a reader takes out of it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr size_t kMaxCodePattern = 24;
inline constexpr int16_t kAnyByte = -1;

struct CodePattern {
    int16_t bytes[kMaxCodePattern];  // the byte, or kAnyByte
    size_t length;
};

inline constexpr size_t kNoMatch = SIZE_MAX;

// Where `pattern` first matches in `data` at or after `from`, or kNoMatch.
inline size_t find_code(const std::vector<uint8_t>& data, const CodePattern& pattern, size_t from = 0) {
    if (data.size() < pattern.length) return kNoMatch;
    for (size_t at = from; at + pattern.length <= data.size(); ++at) {
        size_t i = 0;
        while (i < pattern.length && (pattern.bytes[i] == kAnyByte || data[at + i] == pattern.bytes[i])) ++i;
        if (i == pattern.length) return at;
    }
    return kNoMatch;
}

// The pattern's fixed bytes written at `at` (the gaps left as they are).
inline void put_code(std::vector<uint8_t>* data, const CodePattern& pattern, size_t at) {
    for (size_t i = 0; i < pattern.length; ++i) {
        if (pattern.bytes[i] != kAnyByte) (*data)[at + i] = static_cast<uint8_t>(pattern.bytes[i]);
    }
}
