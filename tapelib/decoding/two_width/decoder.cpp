#include "decoding/two_width/decoder.h"

#include <algorithm>
#include <cstring>

#include "decoding/band_runs.h"
#include "decoding/scan_events.h"

namespace {


using Phase = TwoWidthDecoderState::Phase;

// The pulse's width in TAP units, 0 when it ends a block.
uint32_t in_range_units(const TwoWidthDecoderState* d, const Pulse& pulse) {
    return d->in_range[width_index(pulse)];
}

bool one_is_long(const TwoWidthDecoderState* d) { return d->family->one_pulse > d->family->zero_pulse; }

void reset_widths(TwoWidthDecoderState* d) {
    const bool one_long = one_is_long(d);
    set_nominal_speed(&d->speed, one_long ? d->family->zero_pulse : d->family->one_pulse,
                      one_long ? d->family->one_pulse : d->family->zero_pulse, d->family->threshold);
}

void seek_again(TwoWidthDecoderState* d) {
    d->seek_floor = d->pulses;
    d->sieve_next = 0;
    d->exact_until = 0;
    d->phase = Phase::kSeek;
    d->bits = 0;
    d->seek_pulses = 0;
    d->run = 0;
    d->run_units = 0;
    reset_widths(d);
}

bool is_long(const TwoWidthDecoderState* d, uint32_t units) {
    return 256 * static_cast<int32_t>(units) > d->speed.threshold256;
}

uint32_t bit_of(const TwoWidthDecoderState* d, uint32_t units) {
    return static_cast<uint32_t>(is_long(d, units) == one_is_long(d));
}

void shift_in(TwoWidthDecoderState* d, uint32_t bit) {
    d->bits = d->family->msb_first ? (d->bits << 1 | bit) : (d->bits >> 1 | bit << 7);
}


uint8_t last_byte(const TwoWidthDecoderState* d) { return static_cast<uint8_t>(d->bits); }

// The pulses decoded as whole bytes, ending just before pulse number `end`:
// is it the pilot byte? Uses the widths learned since the lock.
bool pilot_byte_before(const TwoWidthDecoderState* d, uint64_t end) {
    uint32_t value = 0;
    for (uint64_t n = end - 8; n < end; ++n) {
        const uint32_t units = in_range_units(d, d->window->at(n));
        if (units == 0) return false;
        const uint32_t bit = bit_of(d, units);
        value = d->family->msb_first ? (value << 1 | bit) : (value >> 1 | bit << 7);
    }
    return static_cast<uint8_t>(value) == d->family->pilot_byte;
}

// The lock may come a byte or two late when the first pilot pulses stray
// from the nominal widths: look behind it with the widths learned since.
void find_pilot_start(TwoWidthDecoderState* d) {
    d->extended = true;
    uint64_t start = d->pilot_start;
    const uint64_t oldest = d->pulses > kDecoderHistory ? d->pulses - kDecoderHistory : 0;
    // A pilot byte that repeats within itself ($AA every two pulses) may
    // begin between the lock's bytes: stepped back by its period.
    const uint64_t period = d->pilot_period;
    while (start >= oldest + period && pilot_byte_before(d, start - period + 8)) start -= period;
    if (start == d->pilot_start) return;
    d->pilot_start = start;
    d->pilot_offset = d->window->at(start).offset;
    d->pilot_cycles = d->window->at(start).tape_cycles;
}

// Only the span of bytes that gave the family's blocks: a chain it turned
// down may be another loader's, for the unknown-loader finder to list.
void claim(TwoWidthDecoderState* d, size_t to) {
    if (d->format->lists_block()) d->events->claims.push_back({d->pilot_offset, to});
}

void start_bytes(TwoWidthDecoderState* d, const Pulse& pulse);


void take_pilot_byte(TwoWidthDecoderState* d, const Pulse& pulse) {
    const uint8_t value = last_byte(d);
    if (d->phase == Phase::kPilot) {
        if (value == d->family->pilot_byte && !d->sync_sought) {
            ++d->pilot_bytes;
            if (!d->extended && d->pilot_bytes == 4) find_pilot_start(d);
            return;
        }
        if (value != d->family->sync[0] && d->sync_slides && !d->sync_sought &&
            d->pilot_bytes >= d->family->min_pilot_bytes) {
            // Part pilot, part sync where the lock fell between the pilot's
            // bytes: the sync ends within the next eight pulses.
            d->sync_sought = true;
            return;
        }
        if (value == d->family->sync[0] && d->pilot_bytes >= d->family->min_pilot_bytes) {
            if (!d->extended) find_pilot_start(d);
            d->phase = Phase::kSync;
            d->sync_index = 1;
            d->pilot_pulses = static_cast<uint32_t>(d->pulses - 8 - d->pilot_start);
            // A sync of one byte is complete already.
            if (d->sync_index == d->family->sync_length) start_bytes(d, pulse);
            return;
        }
        seek_again(d);
        return;
    }
    // Phase::kSync
    if (value != d->family->sync[d->sync_index]) {
        seek_again(d);
        return;
    }
    if (++d->sync_index < d->family->sync_length) return;
    start_bytes(d, pulse);
}

void close_trailer(TwoWidthDecoderState* d) {
    d->trailer_open = false;
    d->format->trailer_ended(d->trailer_end);
}

// The pilot's bits set the widths the block is read with: the other bit's
// width and the threshold keep their nominal ratio to the pilot bit's.
void lock_on_bit_pilot(TwoWidthDecoderState* d, const Pulse& pulse) {
    const TwoWidthFamily* f = d->family;
    const int64_t mean256 = static_cast<int64_t>(256 * d->run_units / d->run);
    const bool pilot_is_zero = f->pilot_kind == PilotKind::kZeroBits;
    const int64_t pilot_nominal = pilot_is_zero ? f->zero_pulse : f->one_pulse;
    const int64_t other_nominal = pilot_is_zero ? f->one_pulse : f->zero_pulse;
    const int32_t other256 = static_cast<int32_t>(mean256 * other_nominal / pilot_nominal);
    const bool pilot_is_short = pilot_nominal < other_nominal;
    d->speed.width256[pilot_is_short ? 0 : 1] = static_cast<int32_t>(mean256);
    d->speed.width256[pilot_is_short ? 1 : 0] = other256;
    d->speed.threshold256 = static_cast<int32_t>(mean256 * f->threshold / pilot_nominal);
    d->pilot_start = d->pulses - 1 - d->run;
    d->pilot_offset = d->run_offset;
    d->pilot_cycles = d->run_cycles;
    d->pilot_pulses = d->run;
    d->bits = 0;
    d->bit_count = 0;
    // The widths just set are the block's: no byte pilot's means to pass on.
    d->pilot_count[0] = d->pilot_count[1] = 0;
    if (f->sync_length > 0) {
        d->phase = Phase::kSync;
        d->sync_index = 0;
        return;
    }
    start_bytes(d, pulse);
}

// Seeking a pilot of single bits: a run of pulses near the pilot bit's
// width, long enough, then one pulse of the other bit. A table lookup and
// a counter per pulse.
void seek_bit_pilot(TwoWidthDecoderState* d, const Pulse& pulse, uint32_t units) {
    if (d->pilot_pulse[units] != 0) {
        if (d->run == 0) {
            d->run_offset = pulse.offset;
            d->run_cycles = pulse.tape_cycles;
        }
        ++d->run;
        d->run_units += units;
        if (d->trailer_open) d->trailer_end = {pulse.offset + 1, pulse.tape_cycles + pulse.cycles};
        return;
    }
    if (d->trailer_open) {
        // Stray pulses at the start of a trailer are common.
        if (d->run < 8 && d->trailer_grace > 0) {
            --d->trailer_grace;
            return;
        }
        close_trailer(d);
    }
    if (units != 0 && d->run >= d->family->min_pilot_bits &&
        d->seek_bits[units] != static_cast<uint8_t>(d->family->pilot_kind == PilotKind::kOneBits)) {
        lock_on_bit_pilot(d, pulse);
        return;
    }
    d->run = 0;
    d->run_units = 0;
}

// A block is complete: for bit-pilot families its trailer follows.
void block_complete(TwoWidthDecoderState* d, const Pulse& pulse) {
    claim(d, pulse.offset);
    seek_again(d);
    if (d->family->pilot_kind == PilotKind::kBytes) return;
    d->trailer_open = true;
    d->trailer_grace = 16;
    d->trailer_end = d->last_byte_end;
}

int32_t mean256(const TwoWidthDecoderState* d, int which) {
    const uint32_t count = d->pilot_count[which];
    return count == 0 ? d->speed.width256[which] : static_cast<int32_t>(256 * d->pilot_sum[which] / count);
}

void start_bytes(TwoWidthDecoderState* d, const Pulse& pulse) {
    d->phase = Phase::kBytes;
    d->last_byte_end = {pulse.offset + 1, pulse.tape_cycles + pulse.cycles};
    d->format->block_started(
        {d->pilot_offset, d->pilot_cycles, d->pilot_pulses, pulse.offset + 1, mean256(d, 0), mean256(d, 1)});
}

// The last 8 pulses, up to d->pulses, read as the pilot byte.
void lock_pilot(TwoWidthDecoderState* d) {
    d->phase = Phase::kPilot;
    d->pilot_bytes = 1;
    d->bit_count = 0;
    d->extended = false;
    d->pilot_start = d->pulses - 8;
    d->sync_sought = false;
    d->pilot_sum[0] = d->pilot_sum[1] = 0;
    d->pilot_count[0] = d->pilot_count[1] = 0;
    d->pilot_offset = d->window->at(d->pilot_start).offset;
    d->pilot_cycles = d->window->at(d->pilot_start).tape_cycles;
}

// The pulses up to `end` while no pilot is locked: most of a tape, much
// of it pulses out of range. A group of eight pulses is one lookup each and
// no branch but one; where a group reads as the pilot byte at some
// alignment, every pulse from two groups before it is read as one would,
// to lock at the pilot's first byte.
template <bool kMsbFirst>
void seek(TwoWidthDecoderState* d, uint64_t end) {
    const uint8_t* widths = d->window->units;
    const uint8_t pilot = d->family->pilot_byte;
    constexpr uint64_t kMask = PulseWindow::kSize - 1;
    // Groups the last batch left unread lie just behind its end; a decoder
    // started afresh (a boot file's new row) begins where it is.
    const bool carried = d->sieve_next + 16 > d->pulses;
    uint64_t n = std::max(carried ? d->sieve_next : d->pulses, d->seek_floor);
    uint32_t bits = d->bits;
    uint32_t count = d->seek_pulses;
    const uint64_t stride = d->sieve_stride;
    for (;;) {
        // Every pulse, while near a candidate.
        const uint64_t exact_end = std::min(end, d->exact_until);
        for (; n < exact_end; ++n) {
            const uint32_t code = d->seek_codes[widths[n & kMask]];
            const uint32_t bit = code & 1;
            const uint32_t valid = 0u - (code >> 1);  // all ones or none
            bits = (kMsbFirst ? (bits << 1 | bit) : (bits >> 1 | bit << 7)) & valid;
            count = std::min(count + 1, 8u) & valid;
            if (count == 8 && static_cast<uint8_t>(bits) == pilot) {
                d->bits = bits;
                d->seek_pulses = count;
                d->pulses = n + 1;
                lock_pilot(d);
                return;
            }
        }
        if (n >= end) break;
        // Groups of eight: eight width bytes read as one word where the
        // ring does not wrap within them, else one lookup a pulse. Inside
        // a pilot every group reads as the same turn of the pilot byte, and
        // a pilot of four bytes or more holds three whole groups: so only
        // one group in every two (in every eight where the family's
        // shortest pilot is long enough, sieve_stride) is read, the one
        // after it only where it reads so, and only two such groups in a
        // row are looked at pulse by pulse (one alone is common in other
        // data). This is only a sieve:
        // whether the pulses lie in the family's range is left to that
        // reading (a run out of range reads as $00 or $FF, which no pilot
        // byte is turned).
        const uint32_t long_from = static_cast<uint32_t>(d->family->threshold) + 1;
        const bool one_long = d->family->one_pulse > d->family->zero_pulse;
        // The group's bits with the first pulse's lowest, whatever the order.
        const auto group_at = [&](uint64_t g) {
            const uint64_t at = g & kMask;
            if (at > PulseWindow::kSize - 8) {
                uint32_t group = 0;
                for (uint32_t k = 0; k < 8; ++k) group |= (d->seek_codes[widths[(g + k) & kMask]] & 1u) << k;
                return group;
            }
            uint64_t w;
            std::memcpy(&w, widths + at, sizeof w);
            const uint64_t longs = bytes_at_least(w, long_from);
            return gather_high_bits(one_long ? longs : ~longs & kByteHigh);
        };
        for (; n + 16 <= end; n += stride) {
            const uint32_t group = group_at(n);
            if (d->group_hits[group] != 0 && group_at(n + 8) == group) break;
        }
        if (n + 16 > end) {
            // The groups from here on are read once the next batch's
            // pulses are in (the window keeps them).
            d->sieve_next = n;
            d->bits = bits;
            d->seek_pulses = count;
            d->pulses = end;
            return;
        }
        // From before the pilot's first whole group: the pair read before
        // this one, `stride` pulses back, lay outside the pilot.
        d->exact_until = n + 16;
        const uint64_t back = n >= stride + 16 ? n - stride - 16 : 0;
        n = std::max(back, d->seek_floor);
        bits = 0;
        count = 0;
    }
    d->sieve_next = end;
    d->bits = bits;
    d->seek_pulses = count;
    d->pulses = end;
}

// One pulse of a pilot, a sync or a block's bytes; while seeking, only
// for pilots of single bits (byte pilots are sought by seek() above).
void step(TwoWidthDecoderState* d, const Pulse& pulse) {
    const uint32_t units = in_range_units(d, pulse);
    ++d->pulses;

    if (d->phase == Phase::kSeek) {
        seek_bit_pilot(d, pulse, units);
        return;
    }
    if (units == 0) {
        if (d->phase == Phase::kBytes) {
            if (d->bit_count > 0) d->format->byte_cut_short(d->bit_count, d->last_pulse_end);
            d->format->block_broken(d->last_byte_end);
            claim(d, pulse.offset);
        }
        seek_again(d);
        return;
    }
    shift_in(d, bit_of(d, units));
    d->last_pulse_end = {pulse.offset + 1, pulse.tape_cycles + pulse.cycles};
    if (d->phase != Phase::kBytes) {
        const size_t which = is_long(d, units) ? 1 : 0;
        d->pilot_sum[which] += units;
        ++d->pilot_count[which];
    }
    follow_speed(&d->speed, units, is_long(d, units));
    if (++d->bit_count < 8) {
        const bool sync_here = d->phase == Phase::kPilot && d->sync_slides &&
                               last_byte(d) == d->family->sync[0] &&
                               d->pilot_bytes >= d->family->min_pilot_bytes;
        if (!sync_here) return;
    }
    d->bit_count = 0;
    move_threshold(&d->speed);
    if (d->phase != Phase::kBytes) {
        take_pilot_byte(d, pulse);
        return;
    }
    d->last_byte_end = {pulse.offset + 1, pulse.tape_cycles + pulse.cycles};
    if (!d->format->take_byte(last_byte(d), d->last_byte_end)) block_complete(d, pulse);
}

}  // namespace

void TwoWidthDecoder::start(const TwoWidthFamily* family, BlockFormat* format, ScanEvents* events,
                            const PulseWindow* window) {
    TwoWidthDecoderState* decoder = &state_;
    *decoder = TwoWidthDecoderState{};
    decoder->window = window;
    const bool one_long = family->one_pulse > family->zero_pulse;
    for (uint32_t units = 0; units < 256; ++units) {
        decoder->seek_bits[units] = static_cast<uint8_t>((units > family->threshold) == one_long);
    }
    decoder->family = family;
    // A pair of groups read every `stride` pulses lies whole inside any
    // pilot of 16 + stride pulses; no further back than the window keeps.
    const uint64_t pilot_pulses = 8 * uint64_t{family->min_pilot_bytes};
    decoder->sieve_stride = std::clamp<uint64_t>((pilot_pulses > 16 ? pilot_pulses - 16 : 0) & ~uint64_t{7}, 16, 64);
    // Only where no turn of the pilot byte is the sync's first byte: else a
    // turn of the pilot would be taken for it.
    const auto turned = [](uint32_t value, uint32_t turn) { return ((value << turn) | (value >> (8 - turn))) & 0xFF; };
    decoder->pilot_period = 8;
    bool sync_is_a_turn = false;
    for (uint32_t turn = 7; turn > 0; --turn) {
        if (turned(family->pilot_byte, turn) == family->pilot_byte) decoder->pilot_period = turn;
        sync_is_a_turn = sync_is_a_turn || turned(family->pilot_byte, turn) == family->sync[0];
    }
    decoder->sync_slides = family->pilot_kind == PilotKind::kBytes && family->sync_length > 0 &&
                           decoder->pilot_period < 8 && !sync_is_a_turn;
    for (uint32_t units = 1; units < 256; ++units) {
        const bool in_range = units >= family->min_pulse && units <= family->max_pulse;
        decoder->in_range[units] = static_cast<uint8_t>(in_range ? units : 0);
        decoder->seek_codes[units] = static_cast<uint8_t>(in_range ? 2 + decoder->seek_bits[units] : 0);
    }
    uint8_t pilot_rotations[256] = {};
    for (uint32_t turn = 0; turn < 8; ++turn) {
        const uint32_t p = family->pilot_byte;
        pilot_rotations[((p << turn) | (p >> (8 - turn))) & 0xFF] = 1;
    }
    for (uint32_t group = 0; group < 256; ++group) {
        uint32_t reversed = 0;
        for (uint32_t bit = 0; bit < 8; ++bit) reversed |= ((group >> bit) & 1u) << (7 - bit);
        decoder->group_hits[group] = pilot_rotations[family->msb_first ? reversed : group];
    }
    if (family->pilot_kind != PilotKind::kBytes) {
        const uint32_t nominal =
            family->pilot_kind == PilotKind::kZeroBits ? family->zero_pulse : family->one_pulse;
        const uint32_t room = nominal * 3 / 16;
        for (uint32_t units = nominal - room; units <= nominal + room && units < 256; ++units) {
            decoder->pilot_pulse[units] = decoder->in_range[units] != 0 ? 1 : 0;
        }
        // The band is one span of widths: its ends, for reading eight at once.
        decoder->pilot_lowest = 256;
        decoder->pilot_above = 256;
        for (uint32_t units = 255; units > 0; --units) {
            if (decoder->pilot_pulse[units] == 0) continue;
            if (decoder->pilot_above == 256) decoder->pilot_above = units + 1;
            decoder->pilot_lowest = units;
        }
    }
    decoder->format = format;
    decoder->events = events;
    seek_again(decoder);
}

namespace {

// Seeking a pilot of single bits: most of a tape passes here, and only the
// end of a run long enough for a pilot leaves the loop, for step() to
// tell whether a sync bit ends it. The table is 0 for widths out of range,
// and for long counts (index 0).
void seek_bit_pilot_runs(TwoWidthDecoderState* d, uint64_t end) {
    // No pilot is shorter than 9 pulses.
    BandRun r{.lowest = d->pilot_lowest, .above = d->pilot_above,
              .min_run = std::max<uint32_t>(d->family->min_pilot_bits, 9), .run = d->run, .units = d->run_units};
    const Pulse* began = nullptr;
    d->pulses = continue_band_run(*d->window, d->pulses, end, &r, &began);
    if (began != nullptr) {
        d->run_offset = began->offset;
        d->run_cycles = began->tape_cycles;
    }
    d->run = r.run;
    d->run_units = r.units;
}

// A block's bytes, as step() reads them, with what changes a pulse kept in
// locals and the pulse's record read only where a byte ends: most pulses
// of a tape are some block's. Stops at `end`, after the byte that
// completes the block, or before a pulse out of range (for step()).
template <bool kMsbFirst>
void read_bytes(TwoWidthDecoderState* d, uint64_t end) {
    const uint8_t* widths = d->window->units;
    const uint8_t* in_range = d->in_range;
    constexpr uint64_t kMask = PulseWindow::kSize - 1;
    const uint32_t flip = one_is_long(d) ? 0u : 1u;  // a long pulse's bit, inverted
    uint64_t n = d->pulses;
    uint32_t bits = d->bits;
    uint32_t bit_count = d->bit_count;
    int32_t short_width = d->speed.width256[0];
    int32_t long_width = d->speed.width256[1];
    int32_t threshold = d->speed.threshold256;
    const auto store = [&](uint64_t next) {
        d->pulses = next;
        d->bits = bits;
        d->bit_count = bit_count;
        d->speed.width256[0] = short_width;
        d->speed.width256[1] = long_width;
        d->speed.threshold256 = threshold;
    };
    for (; n < end; ++n) {
        const uint32_t units = in_range[widths[n & kMask]];
        if (units == 0) break;
        const int32_t scaled = 256 * static_cast<int32_t>(units);
        const bool is_long = scaled > threshold;
        const uint32_t bit = static_cast<uint32_t>(is_long) ^ flip;
        bits = kMsbFirst ? (bits << 1 | bit) : (bits >> 1 | bit << 7);
        // The width the pulse was taken for follows it (follow_speed()),
        // chosen by a mask: which one is as random as the data, and a
        // branch on it would be mispredicted every other pulse.
        const int32_t long_mask = -static_cast<int32_t>(is_long);
        const int32_t followed = (long_width & long_mask) | (short_width & ~long_mask);
        const int32_t moved = followed + ((scaled - followed) >> 6);
        long_width = (moved & long_mask) | (long_width & ~long_mask);
        short_width = (short_width & long_mask) | (moved & ~long_mask);
        if (++bit_count < 8) continue;
        bit_count = 0;
        threshold = harmonic_threshold(short_width, long_width);
        const Pulse& pulse = d->window->at(n);
        store(n + 1);
        d->last_byte_end = {pulse.offset + 1, pulse.tape_cycles + pulse.cycles};
        if (!d->format->take_byte(last_byte(d), d->last_byte_end)) {
            block_complete(d, pulse);
            return;
        }
        // The format may have changed the speed (TwoWidthDecoder::change_speed()).
        short_width = d->speed.width256[0];
        long_width = d->speed.width256[1];
        threshold = d->speed.threshold256;
    }
    store(n);
    // Where a byte is left part-read, its last pulse so far.
    if (bit_count > 0) {
        const Pulse& last = d->window->at(n - 1);
        d->last_pulse_end = {last.offset + 1, last.tape_cycles + last.cycles};
    }
}

void read_block_bytes(TwoWidthDecoderState* d, uint64_t end) {
    if (d->family->msb_first) {
        read_bytes<true>(d, end);
    } else {
        read_bytes<false>(d, end);
    }
}

}  // namespace

void TwoWidthDecoder::steps(const PulseWindow& window, uint64_t from, uint64_t end) {
    TwoWidthDecoderState* decoder = &state_;
    decoder->window = &window;
    decoder->pulses = from;
    if (decoder->family->pilot_kind == PilotKind::kBytes) {
        while (decoder->pulses < end) {
            if (decoder->phase == Phase::kBytes) {
                read_block_bytes(decoder, end);
                if (decoder->pulses == end) return;
                if (decoder->phase == Phase::kBytes) step(decoder, decoder->window->at(decoder->pulses));
            } else if (decoder->phase != Phase::kSeek) {
                step(decoder, decoder->window->at(decoder->pulses));
            } else if (decoder->family->msb_first) {
                seek<true>(decoder, end);
            } else {
                seek<false>(decoder, end);
            }
        }
        return;
    }
    while (decoder->pulses < end) {
        if (decoder->phase == Phase::kSeek && !decoder->trailer_open) {
            seek_bit_pilot_runs(decoder, end);
            if (decoder->pulses == end) return;
        }
        if (decoder->phase == Phase::kBytes) {
            read_block_bytes(decoder, end);
            if (decoder->pulses == end) return;
            if (decoder->phase != Phase::kBytes) continue;
        }
        step(decoder, decoder->window->at(decoder->pulses));
    }
}

void TwoWidthDecoder::finish(size_t end_offset) {
    TwoWidthDecoderState* decoder = &state_;
    if (decoder->trailer_open) close_trailer(decoder);
    if (decoder->phase == Phase::kBytes) {
        if (decoder->bit_count > 0) decoder->format->byte_cut_short(decoder->bit_count, decoder->last_pulse_end);
        decoder->format->block_broken(decoder->last_byte_end);
        claim(decoder, end_offset);
    }
    seek_again(decoder);
}

void TwoWidthDecoder::change_speed(uint8_t zero_pulse, uint8_t one_pulse, uint8_t threshold) {
    TwoWidthDecoderState* decoder = &state_;
    const TwoWidthFamily* f = decoder->family;
    const int64_t long_now = decoder->speed.width256[1];
    const int64_t long_nominal = std::max(f->zero_pulse, f->one_pulse);
    const auto scaled = [&](uint8_t units) { return static_cast<int32_t>(units * long_now / long_nominal); };
    decoder->speed.width256[0] = scaled(std::min(zero_pulse, one_pulse));
    decoder->speed.width256[1] = scaled(std::max(zero_pulse, one_pulse));
    decoder->speed.threshold256 = scaled(threshold);
}

namespace {

class TwoWidthDetector final : public FamilyDetector {
public:
    TwoWidthDetector(const TwoWidthFamily* row, std::unique_ptr<BlockFormat> format, ScanEvents* events)
        : format_(std::move(format)) {
        decoder_.start(row, format_.get(), events, nullptr);
        format_->attach(&decoder_);
    }
    void steps(const PulseWindow& window, uint64_t from, uint64_t end) override {
        decoder_.steps(window, from, end);
    }
    void finish(size_t end_offset, uint64_t) override { decoder_.finish(end_offset); }

private:
    std::unique_ptr<BlockFormat> format_;
    TwoWidthDecoder decoder_;
};

}  // namespace

std::unique_ptr<FamilyDetector> make_two_width_detector(const TwoWidthFamily* row,
                                                        std::unique_ptr<BlockFormat> format,
                                                        ScanEvents* events) {
    return std::make_unique<TwoWidthDetector>(row, std::move(format), events);
}
