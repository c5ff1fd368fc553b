#include "decoding/framed_bits.h"

#include <algorithm>

void start_pulse_bits(PulseBitReader* reader, const BitTiming& timing) {
    *reader = PulseBitReader{};
    reader->timing = timing;
    reader->threshold_share = (int64_t{timing.threshold} << 16) / (timing.zero_pulse + timing.one_pulse);
    // Wide enough for stray pulses and slow drift at the tape's worst,
    // narrow enough that silence and glitches end a block.
    const uint32_t low = timing.zero_pulse / 2u;
    const uint32_t high = timing.one_pulse * 3u / 2u;
    reader->nominal_bit[0] = -1;  // a long count
    for (uint32_t units = 1; units < 256; ++units) {
        reader->in_range[units] = static_cast<uint8_t>(units >= low && units <= high ? 1 : 0);
        reader->nominal_bit[units] =
            static_cast<int8_t>(reader->in_range[units] == 0 ? -1 : units > timing.threshold ? 1 : 0);
    }
    reset_pulse_speed(reader);
}

void reset_pulse_speed(PulseBitReader* reader) {
    reader->width256[0] = 256 * reader->timing.zero_pulse;
    reader->width256[1] = 256 * reader->timing.one_pulse;
    reader->threshold256 = 256 * reader->timing.threshold;
}

namespace {

bool is_sync(const FrameSeek& seek, uint64_t frame) {
    if (frame == seek.sync_frame) return true;
    for (uint32_t i = 0; i < seek.other_sync_count; ++i) {
        if (frame == seek.other_syncs[i]) return true;
    }
    return false;
}

}  // namespace

void nominal_pulse_bits(const PulseBitReader& reader, const uint8_t* units, size_t count, int8_t* bits) {
    for (size_t k = 0; k < count; ++k) bits[k] = reader.nominal_bit[units[k]];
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
    if (!is_sync(*seek, frame)) return FrameSeekStep::kNothing;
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

size_t seek_frame_bits(FrameSeek* const* seeks, size_t seek_count, const int8_t* bits, size_t count, uint64_t first,
                       FrameSeekStep* did) {
    // The frames that stop the bits going by: each seek's pilot and syncs.
    uint64_t stops[kMostSeeks * 6];
    size_t stop_count = 0;
    for (size_t i = 0; i < seek_count; ++i) {
        const FrameSeek& s = *seeks[i];
        stops[stop_count++] = s.pilot_frame;
        stops[stop_count++] = s.sync_frame;
        for (uint32_t j = 0; j < s.other_sync_count; ++j) stops[stop_count++] = s.other_syncs[j];
    }
    const uint64_t mask = (uint64_t{1} << seeks[0]->frame_bits) - 1;
    // Frames of a byte or less: the stops as a map, one bit each.
    const bool mapped = seeks[0]->frame_bits <= 8;
    uint64_t map[4] = {};
    for (size_t i = 0; i < stop_count && mapped; ++i) {
        if (stops[i] <= mask) map[stops[i] >> 6] |= uint64_t{1} << (stops[i] & 63);
    }
    // The bits since `run_from` only shifted the frames along: the count
    // of valid bits and the index follow from their number.
    uint64_t held = seeks[0]->bits;
    size_t run_from = 0;
    const auto settle = [&](size_t k) {
        for (size_t i = 0; i < seek_count; ++i) {
            FrameSeek& s = *seeks[i];
            s.bits = held;
            s.valid = static_cast<uint32_t>(std::min<uint64_t>(64, s.valid + (k - run_from)));
            s.index += k - run_from;
        }
        run_from = k;
    };
    for (size_t k = 0; k < count; ++k) {
        const int8_t bit = bits[k];
        if (bit < 0) {
            settle(k);
            for (size_t i = 0; i < seek_count; ++i) reset_frame_seek(seeks[i]);
            held = 0;
            run_from = k + 1;
            continue;
        }
        const uint64_t next = held << 1 | static_cast<uint64_t>(bit);
        const uint64_t frame = next & mask;
        bool stop = false;
        if (mapped) {
            stop = (map[frame >> 6] >> (frame & 63) & 1) != 0;
        } else {
            for (size_t i = 0; i < stop_count; ++i) stop = stop || frame == stops[i];
        }
        if (!stop) {
            held = next;
            continue;
        }
        settle(k);
        bool any = false;
        for (size_t i = 0; i < seek_count; ++i) {
            did[i] = seek_frame_bit(seeks[i], static_cast<uint32_t>(bit), first + k);
            any = any || did[i] != FrameSeekStep::kNothing;
        }
        held = seeks[0]->bits;
        run_from = k + 1;
        if (any) return k;
    }
    settle(count);
    for (size_t i = 0; i < seek_count; ++i) did[i] = FrameSeekStep::kNothing;
    return count;
}
