#include "families/boot_keyed/cyberload.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <string>

#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "decoding/two_width/boot_keyed_reader.h"
#include "decoding/scan_events.h"
#include "families/boot_keyed/cyberload_loaders.h"
#include "model/crc32.h"
#include "model/petscii.h"

void cyberload_decipher(const uint8_t header[192], uint8_t plain[192]) {
    std::copy(header, header + 192, plain);
    uint8_t a = kCyberloadKey;
    for (size_t i = 192; i-- > kCyberloadCipherFrom;) {
        a ^= header[i];
        plain[i] = a;
    }
}

namespace {

bool holds_signature(const uint8_t* bytes, size_t size) {
    const uint8_t* end = bytes + size;
    return std::search(bytes, end, std::begin(kCyberloadSignature), std::end(kCyberloadSignature)) != end;
}

}  // namespace

bool cyberload_parameters(const uint8_t header[192], const std::vector<uint8_t>& boot_data,
                          CyberloadParameters* parameters) {
    uint8_t plain[192];
    cyberload_decipher(header, plain);
    if (!holds_signature(boot_data.data(), boot_data.size()) && !holds_signature(plain, sizeof plain)) return false;
    const uint32_t cycles = static_cast<uint32_t>(plain[kCyberloadThresholdHigh] << 8 | plain[kCyberloadThresholdLow]);
    const uint8_t pilot = plain[kCyberloadPilotAt];
    const uint8_t sync = plain[kCyberloadSyncAt];
    if (pilot == sync || !cyberload_timing(cycles, &parameters->timing)) return false;
    parameters->pilot_byte = pilot;
    parameters->sync_byte = sync;
    return true;
}

bool cyberload_timing(uint32_t timer_cycles, BitTiming* timing) {
    const uint32_t units = (timer_cycles + 4) / 8;
    for (const CyberloadSpeed& speed : kCyberloadSpeeds) {
        if (units < speed.lowest_threshold || units > speed.highest_threshold) continue;
        *timing = {speed.zero_pulse, speed.one_pulse, static_cast<uint8_t>(units)};
        return true;
    }
    return false;
}

size_t cyberload_f4_header_bytes(CyberloadF4Header form) {
    switch (form) {
    case CyberloadF4Header::kPlain:
        return 21;
    case CyberloadF4Header::kThreshold:
        return 24;
    case CyberloadF4Header::kFlagged:
    case CyberloadF4Header::kUnknown:
        return 25;
    }
    return 25;
}

namespace {

// kBytes: the F2-F4 stages' bytes of eight pulses.
enum class Phase : uint8_t { kSeek, kOffset, kData, kMore, kTail, kBytes };

constexpr uint32_t kOffsetBits = 8;
constexpr uint32_t kDataBits = 9;  // 8 bits, then 1 where they are data
constexpr uint32_t kTailBits = 8;
constexpr uint32_t kByteBits = 8;

// The stages, in the order their seeks are asked: F1 before F2, which may
// share its pilot and sync.
enum Stage : uint8_t { kF1, kF2, kF3, kF4 };
constexpr size_t kStages = 4;
// Pulses of a pilot the speed is measured over: fewer than the window
// keeps behind the pulses handed on.
constexpr uint64_t kSpeedPulses = 512;
static_assert(kStages <= kMostSeeks);
constexpr LoaderFamily kStageFamilies[kStages] = {LoaderFamily::kCyberloadF1, LoaderFamily::kCyberloadF2,
                                                  LoaderFamily::kCyberloadF3, LoaderFamily::kCyberloadF4};
// Loaders 2-4 are a few KiB; a file at their address longer than this is
// not kept whole.
constexpr size_t kMostLoaderBytes = 0x10000;

enum class F4Part : uint8_t { kHeader, kPiece, kPieceCheck, kClosing };

uint8_t xor_of(const uint8_t* bytes, size_t count) {
    uint8_t x = 0;
    for (size_t i = 0; i < count; ++i) x ^= bytes[i];
    return x;
}

// A stage's seek for its pilot and sync, with its own reading of the pulses.
struct StageSeek {
    bool on = false;
    PulseBitReader bits;
    FrameSeek seek;
    PulsePlace pilot_place;  // the first pulse of the pilot being read
};

class CyberloadDetector final : public BootKeyedReader<CyberloadDetector, CyberloadParameters> {
public:
    explicit CyberloadDetector(ScanEvents* events) : BootKeyedReader(events, NewBootFile::kSameLoaderReadsOn) {}

    static bool parameters_from(const BootFile& boot, CyberloadParameters* parameters) {
        return boot.has_header && cyberload_parameters(boot.header, boot.data, parameters);
    }
    static bool same(const CyberloadParameters& a, const CyberloadParameters& b) { return a == b; }

    // A new boot file: the later loaders are still to be read.
    void begin() {
        for (StageSeek& stage : stages_) stage.on = false;
        set_stage(kF1, parameters_.timing, parameters_, kCyberloadMinPilotBytes);
        loader2_read_ = false;
        f2_files_ = 0;
        f4_header_ = CyberloadF4Header::kUnknown;
        last_family_ = LoaderFamily::kCyberloadF1;
        seek_chain();
    }

private:
    friend class BootKeyedReader<CyberloadDetector, CyberloadParameters>;

    void set_stage(Stage s, const BitTiming& timing, const CyberloadParameters& parameters, size_t min_pilot) {
        StageSeek& stage = stages_[s];
        stage.on = true;
        start_pulse_bits(&stage.bits, timing);
        stage.seek.frame_bits = 8;
        stage.seek.pilot_frame = parameters.pilot_byte;
        stage.seek.sync_frame = parameters.sync_byte;
        stage.seek.min_frames = static_cast<uint32_t>(min_pilot);
        stage.seek.other_sync_count = 0;
        if (s == kF4) {
            // F4 loaders differ in their sync: any of theirs will do.
            for (uint8_t sync : kCyberloadF4Syncs) {
                if (sync != parameters.sync_byte && sync != parameters.pilot_byte) {
                    stage.seek.other_syncs[stage.seek.other_sync_count++] = sync;
                }
            }
        }
        reset_frame_seek(&stage.seek);
        seeking_count_ = 0;
        for (size_t t = 0; t < kStages; ++t) {
            if (stages_[t].on) seeking_[seeking_count_++] = static_cast<uint8_t>(t);
        }
        // Stages at one timing read the same bits: one reading serves them.
        for (size_t t = 0; t < kStages; ++t) {
            readers_[t] = t;
            for (size_t u = 0; u < t; ++u) {
                const BitTiming& a = stages_[u].bits.timing;
                const BitTiming& b = stages_[t].bits.timing;
                if (stages_[u].on && readers_[u] == u && a.zero_pulse == b.zero_pulse && a.one_pulse == b.one_pulse &&
                    a.threshold == b.threshold) {
                    readers_[t] = u;
                    break;
                }
            }
        }
    }

    void seek_chain() {
        phase_ = Phase::kSeek;
        for (StageSeek& stage : stages_) {
            reset_frame_seek(&stage.seek);
            reset_pulse_speed(&stage.bits);
        }
        chain_listed_ = false;
        held_ = false;
    }

    // Pulse by pulse while a block is read; a run of pulses at a time
    // while the stages seek their pilots.
    void read(const PulseWindow& window, uint64_t from, uint64_t end) {
        for (uint64_t n = from; n < end;) {
            if (phase_ != Phase::kSeek) {
                step(window, n++);
                continue;
            }
            n = seek(window, n, std::min<uint64_t>(end, n + kSeekRun));
        }
    }
    void boot_file_ends_reading() { stop(); }
    void tape_ends(size_t) { stop(); }

    // Each reading of the pulses first (at its nominal threshold: the
    // speed is followed from the pilot on), then the seeks of the stages
    // that share it over its bits. Returns where the seek ended: after the first
    // sync any stage read (its block then begun), or `end`.
    uint64_t seek(const PulseWindow& window, uint64_t from, uint64_t end) {
        const size_t count = static_cast<size_t>(end - from);
        uint64_t first_sync = end;
        uint32_t synced = 0;  // a bit for each stage whose sync ended there
        for (size_t i = 0; i < seeking_count_; ++i) {
            const size_t r = seeking_[i];
            if (readers_[r] != r) continue;
            read_bits(window, from, count, r);
            // This reading's stages, up to the first sync found so far.
            FrameSeek* seeks[kStages];
            size_t stage_of[kStages];
            size_t shared = 0;
            for (size_t j = 0; j < seeking_count_; ++j) {
                if (readers_[seeking_[j]] != r) continue;
                stage_of[shared] = seeking_[j];
                seeks[shared++] = &stages_[seeking_[j]].seek;
            }
            const size_t limit = static_cast<size_t>(std::min<uint64_t>(first_sync + 1, end) - from);
            for (size_t k = 0; k < limit; ++k) {
                FrameSeekStep did[kStages];
                k += seek_frame_bits(seeks, shared, bits_[r] + k, limit - k, from + k, did);
                if (k == limit) break;
                uint32_t here = 0;
                for (size_t j = 0; j < shared; ++j) {
                    StageSeek& stage = stages_[stage_of[j]];
                    if (did[j] == FrameSeekStep::kPilotBegins) {
                        const Pulse& pilot = window.at(stage.seek.pilot_first);
                        stage.pilot_place = {pilot.offset, pilot.tape_cycles};
                    } else if (did[j] == FrameSeekStep::kSynced) {
                        here |= 1u << stage_of[j];
                    }
                }
                if (here == 0) continue;
                if (from + k < first_sync) synced = 0;
                first_sync = from + k;
                synced |= here;
                break;
            }
        }
        if (synced == 0) return end;
        const Stage winner = static_cast<Stage>(std::countr_zero(synced));
        synced_at(winner, window, first_sync, winner == kF1 && (synced & 1u << kF2) != 0);
        return first_sync + 1;
    }

    void read_bits(const PulseWindow& window, uint64_t from, size_t count, size_t s) {
        // The window is a ring: its widths in at most two runs.
        for (size_t k = 0; k < count;) {
            const size_t at = static_cast<size_t>((from + k) % PulseWindow::kSize);
            const size_t run = std::min(count - k, PulseWindow::kSize - at);
            nominal_pulse_bits(stages_[s].bits, window.units + at, run, bits_[s] + k);
            k += run;
        }
    }

    void step(const PulseWindow& window, uint64_t n) {
        const Pulse& pulse = window.at(n);
        const int bit = read_pulse_bit(reader_, width_index(pulse));
        if (bit < 0) return stop();
        const uint32_t b = static_cast<uint32_t>(bit);
        const BytePlace place{pulse.offset + 1, pulse.tape_cycles + pulse.cycles};
        frame_ = frame_ << 1 | b;
        ++frame_count_;
        switch (phase_) {
        case Phase::kOffset: {
            if (frame_count_ < kOffsetBits) return;
            const uint8_t value = static_cast<uint8_t>(frame_);
            if (maybe_f2_ && value != kCyberloadF1Marker) {
                // F2's pilot and sync; its first byte is no F1 offset.
                begin_bytes(kF2);
                return take_byte(value, place);
            }
            start_address_ = static_cast<uint16_t>(previous_end_ + value);
            crc_.clear();
            crc_.keep_bytes(events_->keep_payloads);
            keeping_loader_ = !loader2_read_ && start_address_ == kCyberloadLoader2Address;
            loader_.clear();
            next_frame(Phase::kData);
            return;
        }
        case Phase::kData:
            if (frame_count_ < kDataBits) return;
            last_place_ = place;
            if ((frame_ & 1) != 0) {
                const uint8_t value = static_cast<uint8_t>(frame_ >> 1);
                crc_.add(value);
                if (keeping_loader_ && loader_.size() < kMostLoaderBytes) loader_.push_back(value);
                next_frame(Phase::kData);
                return;
            }
            next_frame(Phase::kMore);
            return;
        case Phase::kMore:
            if (b != 0) {
                add(true, place);
                start_ = next_in_chain(place);
                head_ = false;
                next_frame(Phase::kOffset);
                maybe_f2_ = false;
                return;
            }
            // The last file: its trailing byte still belongs to it.
            held_ = true;
            last_place_ = place;
            next_frame(Phase::kTail);
            return;
        case Phase::kTail:
            if (frame_count_ < kTailBits) return;
            last_place_ = place;
            stop();
            return;
        case Phase::kBytes:
            if (frame_count_ < kByteBits) return;
            return take_byte(static_cast<uint8_t>(frame_), place);
        case Phase::kSeek:
            return;
        }
    }

    void next_frame(Phase phase) {
        phase_ = phase;
        frame_ = 0;
        frame_count_ = 0;
    }

    // A stage's pilot and sync were read: its block begins.
    void synced_at(Stage s, const PulseWindow& window, uint64_t n, bool maybe_f2) {
        StageSeek& stage = stages_[s];
        reader_ = &stages_[readers_[s]].bits;
        // The speed the pilot and sync were written at, from their last
        // pulses the window still holds.
        reset_pulse_speed(reader_);
        const uint64_t oldest = n + 1 - std::min<uint64_t>(n + 1 - stage.seek.pilot_first, kSpeedPulses);
        for (uint64_t p = oldest; p <= n; ++p) read_pulse_bit(reader_, width_index(window.at(p)));
        if (s == kF4) {
            // F4's bytes are read halfway between the widths, not at the
            // loader's threshold; from the speed its pilot was read at.
            f4_bits_ = *reader_;
            f4_bits_.threshold_share = 1 << 15;
            f4_bits_.threshold256 = (f4_bits_.width256[0] + f4_bits_.width256[1]) / 2;
            reader_ = &f4_bits_;
        }
        const uint64_t sync_first = n + 1 - stage.seek.frame_bits;
        start_.offset = stage.pilot_place.offset;
        start_.start_cycles = stage.pilot_place.tape_cycles;
        start_.pilot_pulses = static_cast<uint32_t>(sync_first - stage.seek.pilot_first);
        start_.data_offset = window.at(n).offset + 1;
        if (s != kF1) return begin_bytes(s);
        chain_offset_ = start_.offset;
        head_ = true;
        maybe_f2_ = maybe_f2;
        previous_end_ = kCyberloadFirstEnd;
        next_frame(Phase::kOffset);
    }

    // --- F1 ---

    void add(bool whole, const BytePlace& end) {
        TapeBlock block =
            unchecked_chain_block(LoaderFamily::kCyberloadF1, head_, start_, end, start_address_, &crc_, whole);
        previous_end_ = static_cast<uint16_t>(start_address_ + block.size);
        add_block(events_, std::move(block));
        chain_listed_ = true;
        chain_end_ = end.end_offset;
        last_family_ = LoaderFamily::kCyberloadF1;
        if (keeping_loader_ && whole) loader2_loaded();
        keeping_loader_ = false;
    }

    // Loader 2 names the F2 stage.
    void loader2_loaded() {
        loader2_read_ = true;
        f2_ = cyberload_f2_parameters(std::move(loader_), parameters_);
        loader_.clear();
        set_stage(kF2, f2_.reading.timing, f2_.reading, kCyberloadF2MinPilotBytes);
    }

    // --- F2-F4: bytes of eight pulses ---

    void begin_bytes(Stage s) {
        reading_ = s;
        got_ = 0;
        remaining_ = 0;
        xor_ = 0;
        check_ = CheckState::kNone;
        f4_part_ = F4Part::kHeader;
        ended_ = false;
        crc_.clear();
        crc_.keep_bytes(events_->keep_payloads);
        loader_.clear();
        keeping_loader_ = s == kF2 && f2_files_ < 2;
        next_frame(Phase::kBytes);
    }

    void take_byte(uint8_t value, const BytePlace& place) {
        next_frame(Phase::kBytes);
        switch (reading_) {
        case kF2:
            return f2_byte(value, place);
        case kF3:
            return f3_byte(value, place);
        case kF4:
            return f4_byte(value, place);
        case kF1:
            return;
        }
    }

    void f2_byte(uint8_t value, const BytePlace& place) {
        if (got_ < kCyberloadF2HeaderBytes) {
            head_bytes_[got_++] = static_cast<uint8_t>(value ^ f2_.key1);
            last_place_ = place;
            if (got_ == kCyberloadF2HeaderBytes) {
                start_address_ = static_cast<uint16_t>(head_bytes_[0] | head_bytes_[1] << 8);
                remaining_ = static_cast<uint32_t>(head_bytes_[2] | head_bytes_[3] << 8);
            }
            return;
        }
        if (remaining_ > 0) {
            const uint8_t plain = static_cast<uint8_t>(value ^ f2_.key2);
            crc_.add(plain);
            if (keeping_loader_ && loader_.size() < kMostLoaderBytes) loader_.push_back(plain);
            last_place_ = place;
            --remaining_;
            return;
        }
        // The closing $00 belongs to the file; any other byte does not.
        if (value == 0) last_place_ = place;
        end_block();
    }

    void f3_byte(uint8_t value, const BytePlace& place) {
        xor_ ^= value;
        last_place_ = place;
        if (got_ < kCyberloadF3HeaderBytes) {
            head_bytes_[got_++] = value;
            if (got_ == kCyberloadF3HeaderBytes) {
                start_address_ = static_cast<uint16_t>(head_bytes_[0] | head_bytes_[1] << 8);
                const uint8_t size = head_bytes_[kCyberloadF3SizeAt];
                remaining_ = size == 0 ? 256u : size;
            }
            return;
        }
        crc_.add(value);
        if (--remaining_ > 0) return;
        check_ = xor_ == 0 || xor_ == kCyberloadF3AlsoFits ? CheckState::kFits : CheckState::kFails;
        end_block();
    }

    void f4_byte(uint8_t value, const BytePlace& place) {
        if (f4_part_ != F4Part::kHeader) return f4_data_byte(value, place);
        head_places_[got_] = place;
        head_bytes_[got_++] = value;
        CyberloadF4Header form = CyberloadF4Header::kUnknown;
        if (!f4_form(false, &form)) return;
        if (!f4_header_read(form)) seek_chain();
    }

    // The header's fields (name, start, size, ...) in `form`.
    const uint8_t* f4_fields(CyberloadF4Header form) const {
        return head_bytes_ + (form == CyberloadF4Header::kFlagged ? 1 : 0);
    }
    uint32_t f4_size(CyberloadF4Header form) const {
        const uint8_t* fields = f4_fields(form);
        return static_cast<uint32_t>(fields[18] | fields[19] << 8);
    }

    bool f4_header_fits(CyberloadF4Header form) const {
        const size_t covered = form == CyberloadF4Header::kPlain ? 20 : 22;
        const size_t check = covered + (form == CyberloadF4Header::kFlagged ? 1 : 0);
        return got_ > check && xor_of(f4_fields(form), covered) == head_bytes_[check];
    }

    // Where the first piece's check (or, with no data, the closing byte)
    // ends, and whether it fits, in `form`.
    size_t f4_first_piece_end(CyberloadF4Header form) const {
        const uint32_t size = f4_size(form);
        return cyberload_f4_header_bytes(form) + std::min<uint32_t>(size, kCyberloadF4PieceBytes) + 1;
    }
    bool f4_first_piece_fits(CyberloadF4Header form) const {
        const size_t end = f4_first_piece_end(form);
        if (got_ < end) return false;
        const size_t from = cyberload_f4_header_bytes(form);
        return xor_of(head_bytes_ + from, end - 1 - from) == head_bytes_[end - 1];
    }

    // The header's form: the tape's, once its first F4 file chose it by
    // the header checks that fit (where several do, by the first piece's
    // check; then the later form in this order). False while more bytes
    // are needed to tell.
    bool f4_form(bool at_end, CyberloadF4Header* form) const {
        if (f4_header_ != CyberloadF4Header::kUnknown) {
            *form = f4_header_;
            return at_end || got_ >= cyberload_f4_header_bytes(*form);
        }
        if (!at_end && got_ < cyberload_f4_header_bytes(CyberloadF4Header::kUnknown)) return false;
        CyberloadF4Header fitting[3] = {};
        size_t count = 0;
        size_t most = 0;
        for (CyberloadF4Header f :
             {CyberloadF4Header::kPlain, CyberloadF4Header::kThreshold, CyberloadF4Header::kFlagged}) {
            if (!f4_header_fits(f)) continue;
            fitting[count++] = f;
            most = std::max(most, f4_first_piece_end(f));
        }
        if (count > 1 && !at_end && got_ < most) return false;
        *form = count == 0 ? CyberloadF4Header::kUnknown : fitting[count - 1];
        for (size_t i = count; count > 1 && i-- > 0;) {
            if (f4_first_piece_fits(fitting[i])) {
                *form = fitting[i];
                break;
            }
        }
        return true;
    }

    // The header's fields in `form`, then the bytes read past it as data.
    // False where no form fits (or the bytes ended within the header).
    bool f4_header_read(CyberloadF4Header form) {
        const size_t length = cyberload_f4_header_bytes(form);
        if (form == CyberloadF4Header::kUnknown || got_ < length) {
            ended_ = true;
            return false;
        }
        f4_header_ = form;
        check_ = f4_header_fits(form) ? CheckState::kFits : CheckState::kFails;
        const uint8_t* fields = f4_fields(form);
        name_ = tape_name_to_ascii(fields, kTapeNameLength);
        start_address_ = static_cast<uint16_t>(fields[16] | fields[17] << 8);
        remaining_ = f4_size(form);
        last_place_ = head_places_[length - 1];
        f4_next_piece();
        const size_t read = got_;
        for (size_t i = length; i < read && !ended_; ++i) f4_data_byte(head_bytes_[i], head_places_[i]);
        return true;
    }

    void f4_next_piece() {
        xor_ = 0;
        piece_left_ = std::min<uint32_t>(remaining_, kCyberloadF4PieceBytes);
        f4_part_ = remaining_ > 0 ? F4Part::kPiece : F4Part::kClosing;
    }

    void f4_data_byte(uint8_t value, const BytePlace& place) {
        last_place_ = place;
        switch (f4_part_) {
        case F4Part::kPiece:
            crc_.add(value);
            xor_ ^= value;
            --remaining_;
            if (--piece_left_ == 0) f4_part_ = F4Part::kPieceCheck;
            return;
        case F4Part::kPieceCheck:
            if (value != xor_) check_ = CheckState::kFails;
            return f4_next_piece();
        case F4Part::kClosing:
            if (value != 0) check_ = CheckState::kFails;
            return end_block();
        case F4Part::kHeader:
            return;
        }
    }

    // The block is whole: listed, and the seeks begin again.
    void end_block() {
        ended_ = true;
        list_block(true);
        seek_chain();
    }

    void list_block(bool whole) {
        const LoaderFamily family = kStageFamilies[reading_];
        TapeBlock block;
        block.family = family;
        block.kind = reading_ == kF3 ? BlockKind::kSubBlock : BlockKind::kBlock;
        // A run of F3 sub-blocks is one load; each F2 and F4 file is one.
        block.starts_load = reading_ != kF3 || last_family_ != LoaderFamily::kCyberloadF3;
        place_block(&block, start_, last_place_);
        block.has_address = true;
        block.start_address = start_address_;
        take_payload(&block, &crc_);
        block.check = whole ? check_ : CheckState::kFails;
        if (!whole) block.remark = "cut short";
        if (reading_ == kF4) {
            block.has_name = true;
            block.name = name_;
        }
        events_->claims.push_back({block.offset, block.end_offset});
        last_family_ = family;
        add_block(events_, std::move(block));
        if (reading_ == kF2 && whole) f2_file_read();
    }

    // Loader 3 names the F3 stage (and the F4 pilot), loader 4 the F4
    // stage; what they do not name stays as loader 2 set it.
    void f2_file_read() {
        ++f2_files_;
        if (!keeping_loader_) return;
        keeping_loader_ = false;
        CyberloadParameters found = f2_.reading;
        const bool named = cyberload_stage_parameters(loader_, &found);
        if (f2_files_ == 1) {
            set_stage(kF3, found.timing, found, kCyberloadF3MinPilotBytes);
            f4_ = f2_.reading;
            if (named) f4_.pilot_byte = found.pilot_byte;
        } else if (named) {
            f4_ = found;
        }
        set_stage(kF4, f4_.timing, f4_, kCyberloadF4MinPilotBytes);
        loader_.clear();
    }

    // The pulses, the tape or the boot file end what is read: a file whose
    // data were cut short is listed as such; the last F1 file is listed
    // whole once its data ended, with its trailing byte or without.
    void stop() {
        if (phase_ == Phase::kBytes) return stop_bytes();
        if (held_) {
            add(true, last_place_);
        } else if (phase_ == Phase::kData && crc_.size() > 0) {
            // last_place_ is where its last whole byte ended.
            add(false, last_place_);
        } else if (phase_ == Phase::kMore) {
            add(true, last_place_);
        }
        if (chain_listed_) events_->claims.push_back({chain_offset_, chain_end_});
        seek_chain();
    }

    void stop_bytes() {
        switch (reading_) {
        case kF2:
            if (got_ == kCyberloadF2HeaderBytes) list_block(remaining_ == 0);
            break;
        case kF3:
            if (got_ == kCyberloadF3HeaderBytes) list_block(false);
            break;
        case kF4: {
            CyberloadF4Header form = CyberloadF4Header::kUnknown;
            if (f4_part_ == F4Part::kHeader && !(f4_form(true, &form) && f4_header_read(form))) break;
            if (!ended_) list_block(false);
            break;
        }
        case kF1:
            break;
        }
        seek_chain();
    }

    StageSeek stages_[kStages];
    static constexpr size_t kSeekRun = 1024;  // pulses a seek reads at a time
    int8_t bits_[kStages][kSeekRun] = {};     // each reading's bits of the run, -1 for none
    size_t readers_[kStages] = {0, 1, 2, 3};  // the stage whose reading of the pulses each uses
    uint8_t seeking_[kStages] = {};  // the stages on, in order
    size_t seeking_count_ = 0;
    PulseBitReader* reader_ = nullptr;  // the stage's being read
    PulseBitReader f4_bits_;
    Phase phase_ = Phase::kSeek;
    uint32_t frame_ = 0;
    uint32_t frame_count_ = 0;

    // F1
    bool head_ = false;
    bool held_ = false;  // the last file, waiting for its trailing byte
    bool maybe_f2_ = false;  // F2's seek synced too: the first byte tells
    size_t chain_offset_ = 0;
    size_t chain_end_ = 0;
    bool chain_listed_ = false;
    uint16_t previous_end_ = kCyberloadFirstEnd;

    // What the later stages are known by.
    bool loader2_read_ = false;
    CyberloadF2Parameters f2_;
    size_t f2_files_ = 0;
    CyberloadParameters f4_;
    CyberloadF4Header f4_header_ = CyberloadF4Header::kUnknown;
    bool keeping_loader_ = false;  // the block read is loader 2, 3 or 4
    std::vector<uint8_t> loader_;
    LoaderFamily last_family_ = LoaderFamily::kCyberloadF1;  // of the last block listed

    // The block being read.
    Stage reading_ = kF1;
    BlockStart start_;
    uint16_t start_address_ = 0;
    BytePlace last_place_;
    Crc32Buffer crc_;
    size_t got_ = 0;  // header bytes read
    // The longest header and, for the first F4 file, its first piece.
    static constexpr size_t kHeadBytes = 25 + kCyberloadF4PieceBytes + 1;
    uint8_t head_bytes_[kHeadBytes] = {};
    BytePlace head_places_[kHeadBytes] = {};
    uint32_t remaining_ = 0;  // data bytes still to come
    uint32_t piece_left_ = 0;
    uint8_t xor_ = 0;
    CheckState check_ = CheckState::kNone;
    F4Part f4_part_ = F4Part::kHeader;
    bool ended_ = false;
    std::string name_;
};

}  // namespace

std::unique_ptr<FamilyDetector> make_cyberload_detector(ScanEvents* events) {
    return std::make_unique<CyberloadDetector>(events);
}
