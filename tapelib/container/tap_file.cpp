#include "container/tap_file.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kVersionOffset = 12;
constexpr size_t kPlatformOffset = 13;
constexpr size_t kVideoOffset = 14;
constexpr size_t kLengthOffset = 16;

}  // namespace

TapHeaderFields read_tap_header(const std::vector<uint8_t>& file) {
    return read_tap_header(file.data());
}

TapHeaderFields read_tap_header(const uint8_t* file) {
    TapHeaderFields fields;
    memcpy(fields.signature, file, kTapSignatureLength);
    fields.c16_signature = memcmp(file, kC16TapSignature, kTapSignatureLength) == 0;
    fields.signature_ok = fields.c16_signature || memcmp(file, kTapSignature, kTapSignatureLength) == 0;
    fields.version = file[kVersionOffset];
    fields.platform = file[kPlatformOffset];
    fields.video = file[kVideoOffset];
    fields.length_field = static_cast<uint32_t>(file[kLengthOffset]) |
                          static_cast<uint32_t>(file[kLengthOffset + 1]) << 8 |
                          static_cast<uint32_t>(file[kLengthOffset + 2]) << 16 |
                          static_cast<uint32_t>(file[kLengthOffset + 3]) << 24;
    return fields;
}

void write_tap_header(std::vector<uint8_t>* file, uint8_t version, uint32_t length_field,
                      uint8_t platform, uint8_t video, bool c16_signature) {
    if (file->size() < kTapHeaderBytes) file->resize(kTapHeaderBytes);
    uint8_t* header = file->data();
    memcpy(header, c16_signature ? kC16TapSignature : kTapSignature, kTapSignatureLength);
    header[kVersionOffset] = version;
    header[kPlatformOffset] = platform;
    header[kVideoOffset] = video;
    header[15] = 0;
    for (size_t i = 0; i < 4; ++i) {
        header[kLengthOffset + i] = static_cast<uint8_t>(length_field >> (8 * i));
    }
}

bool read_whole_file(const char* path, std::vector<uint8_t>* bytes) {
    bytes->clear();
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return false;
    uint8_t buffer[65536];
    bool ok = true;
    for (;;) {
        const size_t got = fread(buffer, 1, sizeof buffer, file);
        bytes->insert(bytes->end(), buffer, buffer + got);
        if (got < sizeof buffer) {
            ok = ferror(file) == 0;  // a directory, for one, fails here
            break;
        }
    }
    fclose(file);
    return ok;
}

bool write_whole_file(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* file = fopen(path, "wb");
    if (file == nullptr) return false;
    // An empty vector's data() may be null, which fwrite must not be given.
    const bool written = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = fclose(file) == 0;
    return written && closed;
}

std::string too_short_for_a_tap(const char* path, size_t size) {
    char text[160];
    snprintf(text, sizeof text, " is too short for a TAP file (%zu byte%s; the header alone takes %zu)", size,
             size == 1 ? "" : "s", kTapHeaderBytes);
    return path + std::string(text);
}

TapLoadOutcome load_tap_file(const char* path, std::vector<uint8_t>* bytes, std::string* reason) {
    if (!read_whole_file(path, bytes)) {
        *reason = std::string("cannot read ") + path;
        return TapLoadOutcome::kCannotRead;
    }
    if (bytes->size() < kTapHeaderBytes) {
        *reason = too_short_for_a_tap(path, bytes->size());
        return TapLoadOutcome::kTooShort;
    }
    return TapLoadOutcome::kLoaded;
}
