/*
 * Recognises recordings by their first bytes and, in a build with libsndfile, opens them and reads
 * a chunk of frames at a time as normalised floats. AudioFile owns the libsndfile handle as a void
 * pointer, and its destructor closes it. open must succeed before read or rewind do anything. read
 * returns 0 both at the end and on an error, so callers check failed() afterwards.
 */
#include "recording/audio_file.h"

#include <cstdio>
#include <cstring>

#if TAVREL_HAVE_SNDFILE
#include <sndfile.h>
#endif

bool looks_like_recording(const uint8_t* start, size_t size) {
    // A file shorter than offset plus the magic's length cannot match, rather than being read past
    // size.
    const auto at = [&](size_t offset, const char* magic) {
        const size_t length = strlen(magic);
        return size >= offset + length && memcmp(start + offset, magic, length) == 0;
    };
    return (at(0, "RIFF") && at(8, "WAVE")) || (at(0, "RF64") && at(8, "WAVE")) ||
           (at(0, "riff") && at(24, "wave")) || at(0, "fLaC") ||
           (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) || at(0, "OggS") || at(0, ".snd") ||
           at(0, "caff");
}

bool recordings_supported() { return TAVREL_HAVE_SNDFILE != 0; }

bool is_recording_file(const char* path) {
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return false;
    uint8_t start[40] = {};
    const size_t got = fread(start, 1, sizeof start, file);
    fclose(file);
    if (looks_like_recording(start, got)) return true;
    // A file with either of these TAP signatures returns false without being offered to
    // libsndfile.
    if (got >= 12 && (memcmp(start, "C64-TAPE-RAW", 12) == 0 || memcmp(start, "C16-TAPE-RAW", 12) == 0)) {
        return false;
    }
#if TAVREL_HAVE_SNDFILE
    // Anything else counts as a recording only if libsndfile can open it; the handle is closed at
    // once.
    SF_INFO info{};
    SNDFILE* sound = sf_open(path, SFM_READ, &info);
    if (sound == nullptr) return false;
    sf_close(sound);
    return true;
#else
    return false;
#endif
}

AudioFile::~AudioFile() {
#if TAVREL_HAVE_SNDFILE
    if (handle_ != nullptr) sf_close(static_cast<SNDFILE*>(handle_));
#endif
}

#if TAVREL_HAVE_SNDFILE
namespace {

// The major format's name is cut at its first " (", and the sample encoding is added where it is
// one of these; signed and unsigned 8-bit both read "8-bit PCM".
std::string describe(const SF_INFO& info) {
    SF_FORMAT_INFO major{};
    major.format = info.format & SF_FORMAT_TYPEMASK;
    sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major);
    std::string text = major.name != nullptr ? major.name : "audio";
    // The first word names the container well enough ("WAV (Microsoft)").
    const size_t blank = text.find(" (");
    if (blank != std::string::npos) text.resize(blank);
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return text + ", 8-bit PCM";
        case SF_FORMAT_PCM_16: return text + ", 16-bit PCM";
        case SF_FORMAT_PCM_24: return text + ", 24-bit PCM";
        case SF_FORMAT_PCM_32: return text + ", 32-bit PCM";
        case SF_FORMAT_FLOAT: return text + ", 32-bit float";
        case SF_FORMAT_DOUBLE: return text + ", 64-bit float";
        default: return text;
    }
}

}  // namespace
#endif

bool AudioFile::open(const char* path, std::string* reason) {
#if TAVREL_HAVE_SNDFILE
    SF_INFO info{};
    SNDFILE* sound = sf_open(path, SFM_READ, &info);
    if (sound == nullptr) {
        *reason = std::string("cannot read it as a recording: ") + sf_strerror(nullptr);
        return false;
    }
    // Sample rates below 4000 Hz and channel counts outside 1 to 8 are refused, and the handle is
    // closed before returning.
    if (info.samplerate < 4000 || info.channels < 1 || info.channels > 8) {
        sf_close(sound);
        *reason = "cannot read it as a recording: " + std::to_string(info.samplerate) + " Hz, " +
                  std::to_string(info.channels) + " channels";
        return false;
    }
    // Integer samples to floats: full scale 1.0, no clipping of the last step.
    sf_command(sound, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    handle_ = sound;
    format_.sample_rate = info.samplerate;
    format_.channels = info.channels;
    // A header giving no frame count, or a negative one, is stored as 0.
    format_.frames = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
    format_.description = describe(info);
    // libsndfile reads a cut file as far as it goes; its log says what the
    // header promised ("data : 5111764 (should be 1999956)").
    char log[2048] = {};
    sf_command(sound, SFC_GET_LOG_INFO, log, sizeof log);
    // The cut-short flag comes from this log text alone, and the log is capped at the 2048-byte
    // buffer.
    format_.cut_short = strstr(log, "should be") != nullptr;
    return true;
#else
    (void)path;
    *reason = "recordings are read by the Linux and macOS builds of tavrel; convert it to a TAP file there "
              "(tavrel convert)";
    return false;
#endif
}

size_t AudioFile::read(float* samples, size_t frames) {
#if TAVREL_HAVE_SNDFILE
    if (handle_ == nullptr || frames == 0) return 0;
    SNDFILE* sound = static_cast<SNDFILE*>(handle_);
    const sf_count_t got = sf_readf_float(sound, samples, static_cast<sf_count_t>(frames));
    if (got <= 0) {
        // Only an error libsndfile reports is kept, so the end of the file returns 0 with failed()
        // still false.
        if (sf_error(sound) != SF_ERR_NO_ERROR) error_ = sf_strerror(sound);
        return 0;
    }
    return static_cast<size_t>(got);
#else
    (void)samples;
    (void)frames;
    return 0;
#endif
}

bool AudioFile::rewind() {
#if TAVREL_HAVE_SNDFILE
    if (handle_ == nullptr) return false;
    return sf_seek(static_cast<SNDFILE*>(handle_), 0, SEEK_SET) == 0;
#else
    return false;
#endif
}
