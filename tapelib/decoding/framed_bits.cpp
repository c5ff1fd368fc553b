#include "decoding/framed_bits.h"

void start_pulse_bits(PulseBitReader* reader, const BitTiming& timing) {
    *reader = PulseBitReader{};
    reader->timing = timing;
    reader->threshold_share = (int64_t{timing.threshold} << 16) / (timing.zero_pulse + timing.one_pulse);
    // Wide enough for stray pulses and slow drift at the tape's worst,
    // narrow enough that silence and glitches end a block.
    const uint32_t low = timing.zero_pulse / 2u;
    const uint32_t high = timing.one_pulse * 3u / 2u;
    for (uint32_t units = 1; units < 256; ++units) {
        reader->in_range[units] = static_cast<uint8_t>(units >= low && units <= high ? 1 : 0);
    }
    reset_pulse_speed(reader);
}

void reset_pulse_speed(PulseBitReader* reader) {
    reader->width256[0] = 256 * reader->timing.zero_pulse;
    reader->width256[1] = 256 * reader->timing.one_pulse;
    reader->threshold256 = 256 * reader->timing.threshold;
}

void reset_frame_seek(FrameSeek* seek) {
    seek->bits = 0;
    seek->valid = 0;
    seek->frames = 0;
}

FrameSeekStep seek_frame_bit(FrameSeek* seek, uint32_t bit, uint64_t pulse) {
    const uint32_t n = seek->frame_bits;
    const uint64_t mask = (uint64_t{1} << n) - 1;
    seek->bits = seek->bits << 1 | bit;
    if (seek->valid < 64) ++seek->valid;
    const uint64_t index = ++seek->index;
    if (seek->valid < n) return FrameSeekStep::kNothing;
    const uint64_t frame = seek->bits & mask;
    if (frame == seek->pilot_frame) {
        const uint64_t since = index - seek->pilot_end;
        if (seek->frames > 0 && since == n) {
            ++seek->frames;
            seek->pilot_end = index;
        } else if (seek->frames == 0 || since > n) {
            // A pilot whose frame repeats within fewer bits (all zeros,
            // say) matches between its frames too: those are no new start.
            seek->frames = 1;
            seek->pilot_end = index;
            seek->pilot_first = pulse + 1 - n;
            return FrameSeekStep::kPilotBegins;
        }
        return FrameSeekStep::kNothing;
    }
    if (frame != seek->sync_frame) return FrameSeekStep::kNothing;
    if (seek->min_frames == 0) return FrameSeekStep::kSynced;
    // The sync right after the pilot, at whatever alignment a pilot that
    // repeats within a frame left its count: the frame before the sync is
    // the pilot's, and the pilot ran long enough up to there. (A sync that
    // reads inside the pilot at another alignment has no pilot frame
    // before it.)
    const uint64_t before = (seek->bits >> n) & mask;
    const bool synced = seek->valid >= 2 * n && before == seek->pilot_frame && seek->frames >= seek->min_frames &&
                        index - seek->pilot_end <= 2 * n;
    return synced ? FrameSeekStep::kSynced : FrameSeekStep::kNothing;
}
