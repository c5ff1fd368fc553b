// What a file is, from its first bytes, size and name.
#include <gtest/gtest.h>

#include <string>

#include "container/file_kind.h"

namespace {

FileKind kind_of(const std::string& head, uint64_t size, const std::string& name) {
    return file_kind(reinterpret_cast<const uint8_t*>(head.data()), head.size(), size, name).kind;
}

// Each case checks that the contents outweigh the name and size: a C16 tape named .prg is still a
// tape, RIFF or FLAC bytes in a .tap are recordings, and a tape signature beats a D64's size. A
// spoilt signature or an empty head reads as unknown.
TEST(FileKind, SignaturesSizesAndShapes) {
    // The length is given because the bytes hold zeros that a plain literal would cut short. The
    // same head is used again with a size of 8, too short for what it points to, and that reads as
    // unknown.
    const std::string basic("\x01\x08\x0b\x08\x0a\x00\x99\x22HI\x22\x00\x00\x00", 15);
    const struct {
        const char* label;
        std::string head;
        uint64_t size;
        const char* name;
        FileKind kind;
    } cases[] = {
        {"C64 tape", "C64-TAPE-RAW\x01\0\0\0\x10\0\0\0", 100, "a.tap", FileKind::kTapImage},
        {"C16 tape", "C16-TAPE-RAW\x02\x02\0\0\x10\0\0\0", 100, "a.prg", FileKind::kTapImage},
        {"WAV", std::string("RIFF\0\0\0\0WAVEfmt ", 16), 100, "a.tap", FileKind::kWavRecording},
        {"other RIFF", std::string("RIFF\0\0\0\0AVI LIST", 16), 100, "a.tap", FileKind::kRiffFile},
        {"FLAC", "fLaC", 100, "a.tap", FileKind::kFlacRecording},
        {"T64", std::string("C64 tape image file") + std::string(13, '\0'), 500, "a.tap", FileKind::kT64Archive},
        {"T64, other wording", std::string("C64S tape file") + std::string(18, '\0'), 500, "a", FileKind::kT64Archive},
        {"D64 by size", std::string(64, '\0'), 174848, "a.tap", FileKind::kD64DiskImage},
        {"D64 with errors", std::string(64, '\0'), 175531, "a", FileKind::kD64DiskImage},
        {"a tape of a D64's size", "C64-TAPE-RAW\x01\0\0\0\x10\0\0\0", 174848, "a.tap", FileKind::kTapImage},
        {"BASIC program", basic, 15, "a.bin", FileKind::kProgram},
        {"a link past the file", basic, 8, "a.bin", FileKind::kUnknown},
        {"any .PRG", "\x00\xc0\xa9\x01", 4, "GAME.PRG", FileKind::kProgram},
        {"ZIP", "PK\x03\x04", 100, "a.tap", FileKind::kZipArchive},
        {"spoilt tape header", "C64-TAPE-RAX\x01\0\0\0\x10\0\0\0", 100, "a.tap", FileKind::kUnknown},
        {"empty", "", 0, "a.tap", FileKind::kUnknown},
    };
    // The label rides on each failure, so a report names the case and not its bytes.
    for (const auto& c : cases) EXPECT_EQ(kind_of(c.head, c.size, c.name), c.kind) << c.label;
}

}  // namespace
