#include "container/file_kind.h"

#include <cctype>
#include <cstring>

namespace {

bool starts_with(const uint8_t* head, size_t head_size, size_t at, const char* text) {
    const size_t length = strlen(text);
    return head_size >= at + length && memcmp(head + at, text, length) == 0;
}

bool has_extension(const std::string& name, const char* extension) {
    const size_t length = strlen(extension);
    if (name.size() <= length) return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = name[name.size() - length + i];
        if (tolower(static_cast<unsigned char>(c)) != extension[i]) return false;
    }
    return true;
}

// A T64 starts "C64" and says "tape" within its 32-byte signature
// ("C64 tape image file", "C64S tape file").
bool t64_signature(const uint8_t* head, size_t head_size) {
    if (!starts_with(head, head_size, 0, "C64") || head_size < 32) return false;
    for (size_t i = 3; i + 4 <= 32; ++i) {
        if (tolower(head[i]) == 't' && tolower(head[i + 1]) == 'a' && tolower(head[i + 2]) == 'p' &&
            tolower(head[i + 3]) == 'e') {
            return true;
        }
    }
    return false;
}

// The sizes a 1541 image has: 35 or 40 tracks, with or without error bytes.
bool d64_size(uint64_t size) { return size == 174848 || size == 175531 || size == 196608 || size == 197376; }

// A BASIC program saved with its load address: the start of BASIC on the
// C64, VIC-20 (bare, +3K, +8K), C16/Plus4 or PET, then the first line's
// link to the next, which lies after it and within the file.
bool basic_program(const uint8_t* head, size_t head_size, uint64_t file_size) {
    if (head_size < 6) return false;
    const unsigned load = static_cast<unsigned>(head[0] | head[1] << 8);
    if (load != 0x0801 && load != 0x1001 && load != 0x0401 && load != 0x1201) return false;
    const unsigned link = static_cast<unsigned>(head[2] | head[3] << 8);
    return link > load + 4 && link - load + 2 <= file_size;
}

}  // namespace

FileKindResult file_kind(const uint8_t* head, size_t head_size, uint64_t file_size, const std::string& name) {
    if (starts_with(head, head_size, 0, "C64-TAPE-RAW") || starts_with(head, head_size, 0, "C16-TAPE-RAW")) {
        return {FileKind::kTapImage, ""};
    }
    if (starts_with(head, head_size, 0, "RIFF") && starts_with(head, head_size, 8, "WAVE")) {
        return {FileKind::kWavRecording, "a WAV recording, not a tape image (TAP)"};
    }
    if (starts_with(head, head_size, 0, "RIFF")) return {FileKind::kRiffFile, "a RIFF file, not a tape image (TAP)"};
    if (starts_with(head, head_size, 0, "fLaC")) {
        return {FileKind::kFlacRecording, "a FLAC recording, not a tape image (TAP)"};
    }
    if (t64_signature(head, head_size)) return {FileKind::kT64Archive, "a T64 archive, not a tape image (TAP)"};
    if (starts_with(head, head_size, 0, "C64 CARTRIDGE")) {
        return {FileKind::kCartridge, "a cartridge image (CRT), not a tape image (TAP)"};
    }
    if (starts_with(head, head_size, 0, "PK\x03\x04")) {
        return {FileKind::kZipArchive, "a ZIP archive, not a tape image: unpack the TAP file from it first"};
    }
    if (starts_with(head, head_size, 0, "\x1f\x8b")) {
        return {FileKind::kGzipFile, "gzip-compressed, not a tape image: unpack the TAP file from it first"};
    }
    if (d64_size(file_size)) return {FileKind::kD64DiskImage, "a D64 disk image, not a tape image (TAP)"};
    if (basic_program(head, head_size, file_size) || has_extension(name, ".prg")) {
        return {FileKind::kProgram, "a program file (PRG), not a tape image: tavrel make writes one to a tape"};
    }
    return {FileKind::kUnknown, ""};
}
