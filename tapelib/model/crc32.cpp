#include "model/crc32.h"

#include <zlib.h>

uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, size_t count) {
    // zlib takes at most a uInt at a time.
    while (count > 0) {
        const uInt piece = count > 0x40000000 ? 0x40000000u : static_cast<uInt>(count);
        crc = static_cast<uint32_t>(crc32(crc, bytes, piece));
        bytes += piece;
        count -= piece;
    }
    return crc;
}
