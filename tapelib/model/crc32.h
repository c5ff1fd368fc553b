// CRC-32 as zlib computes it: the checksum every block's payload carries,
// comparable with what other tape tools print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// zlib's crc32(): start with 0, feed the bytes in order, in any pieces.
uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, size_t count);

// Bytes that arrive one at a time, summed a buffer at a time: a call into
// zlib per byte would cost more than decoding the byte.
class Crc32Buffer {
public:
    // Keep the bytes as well as their sum, until take_bytes().
    void keep_bytes(bool keep) { keep_ = keep; }
    std::vector<uint8_t> take_bytes() { return std::move(kept_); }

    void add(uint8_t value) {
        if (keep_) kept_.push_back(value);
        buffer_[used_++] = value;
        if (used_ == kSize) flush();
    }
    uint32_t value() {
        flush();
        return crc_;
    }
    uint64_t size() const { return flushed_ + used_; }
    void clear() {
        kept_.clear();
        crc_ = 0;
        used_ = 0;
        flushed_ = 0;
    }

private:
    void flush() {
        crc_ = crc32_update(crc_, buffer_, used_);
        flushed_ += used_;
        used_ = 0;
    }
    static constexpr size_t kSize = 512;
    uint8_t buffer_[kSize] = {};
    size_t used_ = 0;
    uint64_t flushed_ = 0;
    uint32_t crc_ = 0;
    bool keep_ = false;
    std::vector<uint8_t> kept_;
};
