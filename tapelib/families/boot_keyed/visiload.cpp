/*
 * Reads Visiload chains of blocks whose framing comes from a boot file's code. visiload_parameters
 * accepts a boot only at $121 bytes with all three code patterns present, then takes the speed
 * type from the timer value and the bit order, bits per byte and header count from the code. The
 * detector turns each pulse into a bit, finds a pilot and sync of whole frames, then reads each
 * block's header and data, and lists every block with a CRC and no check. After each block,
 * visiload_block_change may change the framing for the blocks after it or call for a new pilot and
 * sync. A broken pulse, an end below the start or an unreadable value ends the chain, which resets
 * the framing to the boot's.
 */
#include "families/boot_keyed/visiload.h"

#include <string>

#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "decoding/two_width/boot_keyed_reader.h"
#include "model/crc32.h"
#include "decoding/scan_events.h"

namespace {

// A frame holds the eight data bits after any extra bits, so fewer than eight is never read;
// sixteen is the most accepted.
bool bits_readable(uint8_t bits) { return bits >= 8 && bits <= kVisiloadMaxBitsPerByte; }

bool header_count_readable(uint8_t count) {
    // The first test keeps the subtraction from going negative: 3 gives no extra bytes, 35 gives
    // 32, and 36 is refused.
    return count >= kVisiloadHeaderCountBase && count - kVisiloadHeaderCountBase <= kVisiloadMaxExtraHeaderBytes;
}

// The timer values the loader is known with, a few cycles either way.
constexpr uint32_t kTimerSlack = 8;

}  // namespace

bool visiload_parameters(const std::vector<uint8_t>& boot_data, VisiloadParameters* parameters) {
    if (boot_data.size() != kVisiloadBootBytes) return false;
    const size_t o = find_code(boot_data, kVisiloadOrderPattern);
    const size_t h = find_code(boot_data, kVisiloadHeaderPattern);
    const size_t t = find_code(boot_data, kVisiloadTimerPattern);
    if (o == kNoMatch || h == kNoMatch || t == kNoMatch) return false;
    // The timer's low byte sits at pattern place 1 and the high byte at place 6: $B6 and $01 make
    // $1B6, which is T1.
    const uint32_t cycles = boot_data[t + 1] | static_cast<uint32_t>(boot_data[t + 6]) << 8;
    size_t type = kVisiloadTypeCount;
    // The known thresholds lie at least 18 cycles apart, so the ±8 window matches one type at
    // most. Writing cycles + 8 rather than known - 8 keeps the unsigned test from wrapping.
    for (size_t i = 0; i < kVisiloadTypeCount; ++i) {
        const uint32_t known = kVisiloadTypes[i].threshold_cycles;
        if (cycles + kTimerSlack >= known && cycles <= known + kTimerSlack) type = i;
    }
    const uint8_t bits = boot_data[o + 11];
    const uint8_t count = boot_data[h + 1];
    if (type == kVisiloadTypeCount || !bits_readable(bits) || !header_count_readable(count)) return false;
    parameters->type = type;
    // Any byte other than the ROL opcode is read as least significant bit first.
    parameters->framing.msb_first = boot_data[o + 7] == kVisiloadRol;
    parameters->framing.bits_per_byte = bits;
    parameters->framing.extra_header_bytes = static_cast<uint8_t>(count - kVisiloadHeaderCountBase);
    return true;
}

// Only the bits and header addresses can return kUnreadable, and then the framing is left as it
// was.
VisiloadChange visiload_block_change(uint16_t address, uint8_t first, VisiloadFraming* framing) {
    switch (address) {
    case kVisiloadOrderAddress:
        framing->msb_first = first == kVisiloadRol;
        return VisiloadChange::kFraming;
    case kVisiloadBitsAddress:
        if (!bits_readable(first)) return VisiloadChange::kUnreadable;
        framing->bits_per_byte = first;
        return VisiloadChange::kFraming;
    case kVisiloadHeaderAddress:
        if (!header_count_readable(first)) return VisiloadChange::kUnreadable;
        framing->extra_header_bytes = static_cast<uint8_t>(first - kVisiloadHeaderCountBase);
        return VisiloadChange::kFraming;
    case kVisiloadResyncAddress:
        return VisiloadChange::kResync;
    default:
        return VisiloadChange::kNone;
    }
}

namespace {

// The pilot and sync as frames of the loader's bits: the extra bits are 1.
FrameSeek frame_seek(const VisiloadFraming& framing, uint32_t min_frames) {
    FrameSeek seek;
    seek.frame_bits = framing.bits_per_byte;
    // For 9 bits per byte the mask is ((1 << 1) - 1) << 8 = $100. For 10 bits it is $300, so the
    // extra 1 bits sit above the byte's eight bits.
    const uint32_t extra = ((1u << (framing.bits_per_byte - 8)) - 1) << 8;
    seek.pilot_frame = extra | tape_order(kVisiloadPilotByte, framing.msb_first);
    seek.sync_frame = extra | tape_order(kVisiloadSyncByte, framing.msb_first);
    seek.min_frames = min_frames;
    return seek;
}

// The data byte in a frame's last eight bits.
uint8_t frame_value(uint32_t frame, bool msb_first) {
    // The cast keeps the low eight bits of the frame, which are the last eight bits read.
    return static_cast<uint8_t>(tape_order(static_cast<uint8_t>(frame), msb_first));
}

enum class Phase : uint8_t { kSeek, kResync, kHeader, kData };

// A new boot file ends the chain before it; only one of this loader's
// turns the detector on.
class VisiloadDetector final : public BootKeyedReader<VisiloadDetector, VisiloadParameters> {
public:
    explicit VisiloadDetector(ScanEvents* events) : BootKeyedReader(events, NewBootFile::kEndsTheChain) {}

    static bool parameters_from(const BootFile& boot, VisiloadParameters* parameters) {
        return visiload_parameters(boot.data, parameters);
    }
    static bool same(const VisiloadParameters&, const VisiloadParameters&) { return false; }

    // The speed type picks the pulse timing, and it stays fixed while later blocks change only the
    // framing.
    void begin() {
        start_pulse_bits(&bits_, kVisiloadTypes[parameters_.type].timing);
        seek_head();
    }

private:
    friend class BootKeyedReader<VisiloadDetector, VisiloadParameters>;

    // Each chain starts from the boot's framing, so changes made by one chain's blocks never reach
    // the next chain.
    void seek_head() {
        framing_ = parameters_.framing;
        phase_ = Phase::kSeek;
        seek_ = frame_seek(framing_, kVisiloadMinPilotBytes);
        reset_pulse_speed(&bits_);
        chain_listed_ = false;
    }

    void step(const PulseWindow& window, uint64_t n) {
        const Pulse& pulse = window.at(n);
        // A negative bit means the pulse fits neither width.
        const int bit = read_pulse_bit(&bits_, width_index(pulse));
        if (bit < 0) {
            pulses_broke();
            return;
        }
        const uint32_t b = static_cast<uint32_t>(bit);
        if (phase_ == Phase::kSeek || phase_ == Phase::kResync) {
            const FrameSeekStep did = seek_frame_bit(&seek_, b, n);
            if (did == FrameSeekStep::kPilotBegins) {
                const Pulse& first = window.at(seek_.pilot_first);
                pilot_place_ = {first.offset, first.tape_cycles};
            } else if (did == FrameSeekStep::kSynced) {
                synced(window, n);
            }
            return;
        }
        // Bits enter at the low end, so the first bit read ends up highest, just as the extra bits
        // do in frame_seek.
        frame_ = frame_ << 1 | b;
        if (++frame_count_ < framing_.bits_per_byte) return;
        const uint8_t value = frame_value(frame_, framing_.msb_first);
        frame_ = 0;
        frame_count_ = 0;
        take_byte(value, {pulse.offset + 1, pulse.tape_cycles + pulse.cycles});
    }

    // The sync ended at pulse number n: a block's header follows.
    void synced(const PulseWindow& window, uint64_t n) {
        const Pulse& last = window.at(n);
        // Each bit takes one pulse, so a 9-bit sync frame ending at pulse 100 begins at pulse 92.
        const uint64_t sync_first = n + 1 - seek_.frame_bits;
        const bool head = phase_ == Phase::kSeek;
        // A resync seeks with zero minimum frames, so a sync with no pilot before it counts no
        // pilot pulses and takes its place from the sync itself.
        const uint64_t pilot_first = seek_.frames > 0 ? seek_.pilot_first : sync_first;
        if (seek_.frames == 0) pilot_place_ = {window.at(sync_first).offset, window.at(sync_first).tape_cycles};
        // Only the chain's head block sets where the chain begins; blocks after a resync keep that
        // start.
        if (head) {
            chain_offset_ = pilot_place_.offset;
            start_.offset = chain_offset_;
            start_.start_cycles = pilot_place_.tape_cycles;
        }
        start_.pilot_pulses = static_cast<uint32_t>(sync_first - pilot_first);
        head_ = head;
        start_header(last.offset + 1);
    }

    void start_header(size_t data_offset) {
        phase_ = Phase::kHeader;
        start_.data_offset = data_offset;
        header_count_ = 0;
        frame_ = 0;
        frame_count_ = 0;
    }

    void take_byte(uint8_t value, const BytePlace& place) {
        last_place_ = place;
        if (phase_ == Phase::kHeader) {
            header_[header_count_++] = value;
            const size_t extra = framing_.extra_header_bytes;
            // With two extra bytes, bytes 2 and 3 hold the end and bytes 4 and 5 hold the start.
            if (header_count_ < extra + kVisiloadAddressBytes) return;
            const uint16_t end = static_cast<uint16_t>(header_[extra] << 8 | header_[extra + 1]);
            start_address_ = static_cast<uint16_t>(header_[extra + 2] << 8 | header_[extra + 3]);
            // An end below the start is a read error: the chain is over.
            if (end < start_address_) {
                end_chain();
                return;
            }
            size_ = static_cast<size_t>(end - start_address_);
            data_read_ = 0;
            crc_.clear();
            crc_.keep_bytes(events_->keep_payloads);
            phase_ = Phase::kData;
            return;
        }
        if (data_read_ == 0) first_value_ = value;
        if (data_read_ < size_) crc_.add(value);
        ++data_read_;
        // One byte goes out even where end = start.
        if (data_read_ < (size_ == 0 ? 1 : size_)) return;
        add(true, place);
        next_block(place);
    }

    // The block just read may load into the loader: the blocks after it
    // are read its way.
    void next_block(const BytePlace& end) {
        start_ = next_in_chain(end);
        head_ = false;
        // A block of size zero loaded no byte, so it changes nothing.
        const VisiloadChange change =
            size_ > 0 ? visiload_block_change(start_address_, first_value_, &framing_) : VisiloadChange::kNone;
        if (change == VisiloadChange::kUnreadable) return end_chain();
        // The next header follows directly, with no pilot, starting where this block ended.
        if (change != VisiloadChange::kResync) return start_header(end.end_offset);
        phase_ = Phase::kResync;
        // The new seek uses the framing that this block may just have changed.
        seek_ = frame_seek(framing_, 0);
    }

    // What a block that loads into the loader changes, for info.
    std::string remark() const {
        if (size_ == 0) return {};
        switch (start_address_) {
        case kVisiloadOrderAddress:
            return first_value_ == kVisiloadRol ? "sets the bit order: most significant bit first"
                                                : "sets the bit order: least significant bit first";
        case kVisiloadBitsAddress:
            return "sets " + std::to_string(first_value_) + " bits per byte";
        case kVisiloadHeaderAddress:
            // A value below the base makes an unreadable header length, and visiload_block_change
            // ends the chain on it.
            return first_value_ >= kVisiloadHeaderCountBase
                       ? "sets " + std::to_string(first_value_ - kVisiloadHeaderCountBase) + " extra header bytes"
                       : std::string("sets an unreadable header length");
        case kVisiloadResyncAddress:
            return "a pilot and sync come next";
        default:
            return {};
        }
    }

    void add(bool whole, const BytePlace& end) {
        TapeBlock block =
            unchecked_chain_block(LoaderFamily::kVisiload, head_, start_, end, start_address_, &crc_, whole);
        if (whole) block.remark = remark();
        add_block(events_, std::move(block));
        chain_listed_ = true;
        chain_end_ = end.end_offset;
    }

    void pulses_broke() {
        // While seeking, a bad pulse only restarts the search and the speed tracking.
        if (phase_ == Phase::kSeek) {
            reset_frame_seek(&seek_);
            reset_pulse_speed(&bits_);
            return;
        }
        // The loader waits for the next pilot, through any pause.
        if (phase_ == Phase::kResync) return reset_frame_seek(&seek_);
        // In a header or data, a bad pulse ends the chain.
        stop();
    }

    // The tape or the boot file ends the chain: a block cut short is listed.
    void stop() {
        // A cut block is listed only once at least one data byte has been read; a header cut short
        // is dropped.
        if (phase_ == Phase::kData && data_read_ > 0) add(false, last_place_);
        end_chain();
    }

    void end_chain() {
        // The claim runs from the head's first pilot pulse to the end of the last listed block.
        if (chain_listed_) events_->claims.push_back({chain_offset_, chain_end_});
        seek_head();
    }

    VisiloadFraming framing_;
    PulseBitReader bits_;
    FrameSeek seek_;
    Phase phase_ = Phase::kSeek;
    uint32_t frame_ = 0;
    uint32_t frame_count_ = 0;

    bool head_ = false;
    size_t chain_offset_ = 0;
    size_t chain_end_ = 0;
    bool chain_listed_ = false;
    BlockStart start_;  // of the block being read
    // header_count_readable limits the extra bytes to 32, so header_count_ stays inside this
    // buffer.
    uint8_t header_[kVisiloadMaxExtraHeaderBytes + kVisiloadAddressBytes] = {};
    size_t header_count_ = 0;
    uint16_t start_address_ = 0;
    size_t size_ = 0;
    size_t data_read_ = 0;
    uint8_t first_value_ = 0;
    BytePlace last_place_;
    PulsePlace pilot_place_;  // the first pulse of the pilot being read
    Crc32Buffer crc_;
};

}  // namespace

std::unique_ptr<FamilyDetector> make_visiload_detector(ScanEvents* events) {
    return std::make_unique<VisiloadDetector>(events);
}
