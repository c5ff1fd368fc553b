#include "writers/tap_to_wave.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "container/tap_file.h"

namespace {

// The bytes to `out`; none is no write (an empty vector's data() may be null).
bool write_all(const std::vector<uint8_t>& bytes, FILE* out) {
    return bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}


constexpr size_t kChunkBytes = 1 << 16;
// A WAV's sizes are 32-bit: what one can hold of 16-bit mono frames.
constexpr uint64_t kMostFrames = (0xFFFFFFFFull - 36) / 2;

void put_le(std::vector<uint8_t>* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The 44-byte header of a 16-bit mono PCM WAV.
std::vector<uint8_t> wave_header(uint32_t rate, uint64_t frames) {
    const uint32_t data = static_cast<uint32_t>(frames * 2);
    std::vector<uint8_t> h(44);
    const auto at = [&](size_t offset, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) h[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    };
    memcpy(h.data(), "RIFF", 4);
    at(4, 36 + data, 4);
    memcpy(h.data() + 8, "WAVEfmt ", 8);
    at(16, 16, 4);
    at(20, 1, 2);  // PCM
    at(22, 1, 2);  // mono
    at(24, rate, 4);
    at(28, rate * 2, 4);
    at(32, 2, 2);
    at(34, 16, 2);
    memcpy(h.data() + 36, "data", 4);
    at(40, data, 4);
    return h;
}

// Half-waves into samples, each sample the mean level over its interval, so
// that edges keep their place between samples.
class SquareWave {
public:
    SquareWave(double samples_per_cycle, double level) : samples_per_cycle_(samples_per_cycle), level_(level) {}
    void half(double cycles, int sign) {
        double left = cycles * samples_per_cycle_;
        while (left > 0) {
            const double step = left < 1 - filled_ ? left : 1 - filled_;
            area_ += step * sign;
            filled_ += step;
            left -= step;
            if (filled_ >= 1 - 1e-9) flush();
        }
    }
    void flush() {
        const long value = std::lround(area_ * level_ * 32767);
        put_le(&samples_, static_cast<uint32_t>(static_cast<int16_t>(value)), 2);
        ++frames_;
        area_ = filled_ = 0;
    }
    std::vector<uint8_t>& samples() { return samples_; }
    uint64_t frames() const { return frames_; }

private:
    double samples_per_cycle_;
    double level_;
    double area_ = 0, filled_ = 0;
    uint64_t frames_ = 0;
    std::vector<uint8_t> samples_;
};

}  // namespace

bool write_tap_as_wave(const char* tap_path, const char* wave_path, const WaveOptions& options, std::string* reason,
                       uint64_t* frames_written) {
    FILE* in = fopen(tap_path, "rb");
    if (in == nullptr) {
        *reason = std::string("cannot read the tape: ") + strerror(errno);
        return false;
    }
    std::vector<uint8_t> chunk(kChunkBytes);
    if (fread(chunk.data(), 1, kTapHeaderBytes, in) != kTapHeaderBytes) {
        fclose(in);
        *reason = "too short for a TAP file";
        return false;
    }
    const TapHeaderFields header = read_tap_header(chunk.data());
    if (!header.signature_ok) {
        fclose(in);
        *reason = "not a TAP file (no C64-TAPE-RAW or C16-TAPE-RAW signature)";
        return false;
    }
    FILE* out = fopen(wave_path, "wb");
    if (out == nullptr) {
        fclose(in);
        *reason = std::string("cannot write the recording: ") + strerror(errno);
        return false;
    }
    bool written = fwrite(wave_header(options.sample_rate, 0).data(), 1, 44, out) == 44;
    SquareWave wave(static_cast<double>(options.sample_rate) / options.clock_hz, options.level);
    // A long count's bytes may straddle two chunks.
    uint32_t count = 0;
    int count_bytes = -1;  // -1: not in a long count
    bool low = true;       // version 2: the next half-wave's level
    const auto pulse = [&](double cycles, bool pause) {
        if (pause) {
            // A pause is a long wave: low from its falling edge on, and back
            // up just before the next pulse, so that both falling edges a
            // reader measures it by are there. Flat silence would leave one
            // of them to the reader's filter: the pulse before it, or the
            // one after, would merge with the pause.
            const double rise = std::min(cycles / 2, 512.0);
            wave.half(cycles - rise, -1);
            wave.half(rise, 1);
            low = true;
        } else if (header.version == 2) {
            wave.half(cycles, low ? -1 : 1);
            low = !low;
        } else {
            wave.half(cycles / 2, -1);
            wave.half(cycles / 2, 1);
        }
    };
    for (;;) {
        const size_t got = fread(chunk.data(), 1, chunk.size(), in);
        for (size_t i = 0; i < got; ++i) {
            const uint8_t b = chunk[i];
            if (count_bytes >= 0) {
                count |= static_cast<uint32_t>(b) << (8 * count_bytes);
                if (++count_bytes == 3) {
                    pulse(count, count >= 2048);
                    count_bytes = -1;
                }
            } else if (b != 0) {
                pulse(8.0 * b, false);
            } else if (header.version == 0) {
                pulse(2048, true);
            } else {
                count = 0;
                count_bytes = 0;
            }
        }
        written = written && write_all(wave.samples(), out);
        wave.samples().clear();
        if (wave.frames() > kMostFrames) {
            fclose(in);
            fclose(out);
            *reason = "the tape is too long for one WAV file at this rate";
            return false;
        }
        if (got < chunk.size()) break;
    }
    const bool read_failed = ferror(in) != 0;
    fclose(in);
    wave.half(0.1 * options.clock_hz, 0);  // a tenth of a second's run-out
    wave.flush();
    written = written && write_all(wave.samples(), out);
    written = written && fseek(out, 0, SEEK_SET) == 0 &&
              fwrite(wave_header(options.sample_rate, wave.frames()).data(), 1, 44, out) == 44;
    written = fclose(out) == 0 && written;
    if (read_failed) {
        *reason = "reading the tape failed";
        return false;
    }
    if (!written) {
        *reason = std::string("cannot write the recording: ") + strerror(errno);
        return false;
    }
    if (frames_written != nullptr) *frames_written = wave.frames();
    return true;
}
