// What a file is, told from its first bytes, its size and its name's
// extension: a tape image, or one of the files people mistake for one (a
// recording, a tape archive, a disk image, a program). Says nothing itself:
// the caller decides what to do with each kind and how to put it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class FileKind {
    kTapImage,      // C64-TAPE-RAW or C16-TAPE-RAW
    kUnknown,       // none of the kinds below: may be a tape with a spoilt header
    kWavRecording,  // RIFF ... WAVE
    kRiffFile,      // RIFF, not WAVE
    kFlacRecording,
    kT64Archive,
    kD64DiskImage,  // one of a 1541 disk image's sizes
    kCartridge,     // C64 CARTRIDGE
    kProgram,       // a load address and a BASIC program, or a .prg name
    kZipArchive,
    kGzipFile,
};

// Bytes enough from the file's start for every signature below.
inline constexpr size_t kFileKindHeadBytes = 64;

struct FileKindResult {
    FileKind kind = FileKind::kUnknown;
    // What the file is, as a phrase after the file's name ("a T64 archive,
    // not a tape image"); "" for kTapImage and kUnknown.
    std::string reason;
};

// `head` holds the file's first min(size, kFileKindHeadBytes) bytes,
// `head_size` of them; `file_size` the whole file's; `name` its path.
FileKindResult file_kind(const uint8_t* head, size_t head_size, uint64_t file_size, const std::string& name);
