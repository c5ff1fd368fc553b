// The bytes after the sync of a loader whose header is the start and end
// address (low byte first, end exclusive) and whose data follows at once
// (Pavloda, Jetload): the header read, the data summed for the block
// listed by list_start_end_block() (block_place.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/crc32.h"

struct StartEndBytes {
    static constexpr size_t kHeaderBytes = 4;  // start, end
    uint8_t header[kHeaderBytes] = {};
    size_t count = 0;   // bytes taken since the sync
    uint32_t size = 0;  // data bytes, once the header is read
    Crc32Buffer crc;    // the data
};

enum class StartEndByte : uint8_t {
    kHeader,     // a header byte
    kNoSense,    // the header's last: end not above start, not this loader's
    kData,       // a data byte, more to come
    kLastData,   // the last data byte
    kAfterData,  // a byte after the data (a check, where the loader has one)
};

inline void begin_start_end_bytes(StartEndBytes* bytes, bool keep_payloads) {
    bytes->count = 0;
    bytes->size = 0;
    bytes->crc.clear();
    bytes->crc.keep_bytes(keep_payloads);
}

inline StartEndByte take_start_end_byte(StartEndBytes* bytes, uint8_t value) {
    constexpr size_t kHeaderBytes = StartEndBytes::kHeaderBytes;
    const size_t index = bytes->count++;
    if (index < kHeaderBytes) {
        bytes->header[index] = value;
        if (index + 1 < kHeaderBytes) return StartEndByte::kHeader;
        const uint32_t start = bytes->header[0] | uint32_t{bytes->header[1]} << 8;
        const uint32_t end = bytes->header[2] | uint32_t{bytes->header[3]} << 8;
        if (end <= start) return StartEndByte::kNoSense;
        bytes->size = end - start;
        return StartEndByte::kHeader;
    }
    if (index >= kHeaderBytes + bytes->size) return StartEndByte::kAfterData;
    bytes->crc.add(value);
    return index + 1 < kHeaderBytes + bytes->size ? StartEndByte::kData : StartEndByte::kLastData;
}

// The header and every data byte taken: what comes next lies after the data.
inline bool start_end_data_read(const StartEndBytes& bytes) {
    return bytes.count >= StartEndBytes::kHeaderBytes && bytes.count == StartEndBytes::kHeaderBytes + bytes.size;
}
