// A recording on disk, read a piece at a time as float samples (full scale
// 1.0) through libsndfile: WAV of any sample format, FLAC, RF64/W64, AIFF
// and the rest it reads. Builds without libsndfile (the Windows one) know
// a recording when they see one and say they cannot read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A recording, by its first bytes: RIFF/RF64/W64 WAVE, FLAC, AIFF, Ogg,
// Sun/NeXT, CAF. A TAP file is never one.
bool looks_like_recording(const uint8_t* start, size_t size);

// By content: its first bytes, or else whether libsndfile reads it.
bool is_recording_file(const char* path);

// False in a build without libsndfile.
bool recordings_supported();

struct AudioFormat {
    double sample_rate = 0;
    int channels = 0;
    uint64_t frames = 0;  // as the file's header says
    std::string description;  // "WAV, 16-bit PCM" ...
    bool cut_short = false;   // the file ends before its header says it does
};

class AudioFile {
public:
    AudioFile() = default;
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    // False with the reason in *reason (one line, no path).
    bool open(const char* path, std::string* reason);
    const AudioFormat& format() const { return format_; }
    // Up to `frames` frames, interleaved; 0 at the end or on an error
    // (then failed() says so).
    size_t read(float* samples, size_t frames);
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    // Back to the first frame, for another pass.
    bool rewind();

private:
    void* handle_ = nullptr;
    AudioFormat format_;
    std::string error_;
};
