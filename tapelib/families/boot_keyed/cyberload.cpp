#include "families/boot_keyed/cyberload.h"

#include <algorithm>

#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "decoding/boot_keyed_reader.h"
#include "model/crc32.h"
#include "decoding/scan_events.h"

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
    const uint32_t units = (cycles + 4) / 8;
    const uint8_t pilot = plain[kCyberloadPilotAt];
    const uint8_t sync = plain[kCyberloadSyncAt];
    if (pilot == sync) return false;
    for (const CyberloadSpeed& speed : kCyberloadSpeeds) {
        if (units < speed.lowest_threshold || units > speed.highest_threshold) continue;
        parameters->timing = {speed.zero_pulse, speed.one_pulse, static_cast<uint8_t>(units)};
        parameters->pilot_byte = pilot;
        parameters->sync_byte = sync;
        return true;
    }
    return false;
}

namespace {

enum class Phase : uint8_t { kSeek, kOffset, kData, kMore, kTail };

constexpr uint32_t kOffsetBits = 8;
constexpr uint32_t kDataBits = 9;  // 8 bits, then 1 where they are data
constexpr uint32_t kTailBits = 8;

bool same_cyberload(const CyberloadParameters& a, const CyberloadParameters& b) {
    return a.timing.zero_pulse == b.timing.zero_pulse && a.timing.threshold == b.timing.threshold &&
           a.pilot_byte == b.pilot_byte && a.sync_byte == b.sync_byte;
}

class CyberloadDetector final : public BootKeyedReader<CyberloadDetector, CyberloadParameters> {
public:
    explicit CyberloadDetector(ScanEvents* events) : BootKeyedReader(events, NewBootFile::kSameLoaderReadsOn) {}

    static bool parameters_from(const BootFile& boot, CyberloadParameters* parameters) {
        return boot.has_header && cyberload_parameters(boot.header, boot.data, parameters);
    }
    static bool same(const CyberloadParameters& a, const CyberloadParameters& b) { return same_cyberload(a, b); }

    void begin() {
        start_pulse_bits(&bits_, parameters_.timing);
        seek_.frame_bits = 8;
        seek_.pilot_frame = parameters_.pilot_byte;
        seek_.sync_frame = parameters_.sync_byte;
        seek_.min_frames = kCyberloadMinPilotBytes;
        seek_chain();
    }

private:
    friend class BootKeyedReader<CyberloadDetector, CyberloadParameters>;

    void seek_chain() {
        phase_ = Phase::kSeek;
        reset_frame_seek(&seek_);
        reset_pulse_speed(&bits_);
        chain_listed_ = false;
        held_ = false;
    }

    void step(const PulseWindow& window, uint64_t n) {
        const Pulse& pulse = window.at(n);
        const int bit = read_pulse_bit(&bits_, width_index(pulse));
        if (bit < 0) {
            if (phase_ == Phase::kSeek) {
                reset_frame_seek(&seek_);
                reset_pulse_speed(&bits_);
                return;
            }
            return stop();
        }
        const uint32_t b = static_cast<uint32_t>(bit);
        const BytePlace place{pulse.offset + 1, pulse.tape_cycles + pulse.cycles};
        if (phase_ == Phase::kSeek) {
            const FrameSeekStep did = seek_frame_bit(&seek_, b, n);
            if (did == FrameSeekStep::kPilotBegins) {
                const Pulse& first = window.at(seek_.pilot_first);
                pilot_place_ = {first.offset, first.tape_cycles};
            } else if (did == FrameSeekStep::kSynced) {
                synced(window, n);
            }
            return;
        }
        frame_ = frame_ << 1 | b;
        ++frame_count_;
        switch (phase_) {
        case Phase::kOffset:
            if (frame_count_ < kOffsetBits) return;
            start_address_ = static_cast<uint16_t>(previous_end_ + (frame_ & 0xFF));
            crc_.clear();
            crc_.keep_bytes(events_->keep_payloads);
            next_frame(Phase::kData);
            return;
        case Phase::kData:
            if (frame_count_ < kDataBits) return;
            last_place_ = place;
            if ((frame_ & 1) != 0) {
                crc_.add(static_cast<uint8_t>(frame_ >> 1));
                next_frame(Phase::kData);
                return;
            }
            next_frame(Phase::kMore);
            return;
        case Phase::kMore:
            if (b != 0) {
                add(true, place);
                start_.offset = place.end_offset;
                start_.start_cycles = place.end_cycles;
                start_.pilot_pulses = 0;
                head_ = false;
                start_.data_offset = place.end_offset;
                next_frame(Phase::kOffset);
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
        case Phase::kSeek:
            return;
        }
    }

    void next_frame(Phase phase) {
        phase_ = phase;
        frame_ = 0;
        frame_count_ = 0;
    }

    void synced(const PulseWindow& window, uint64_t n) {
        const uint64_t sync_first = n + 1 - seek_.frame_bits;
        start_.offset = pilot_place_.offset;
        start_.start_cycles = pilot_place_.tape_cycles;
        chain_offset_ = start_.offset;
        start_.pilot_pulses = static_cast<uint32_t>(sync_first - seek_.pilot_first);
        start_.data_offset = window.at(n).offset + 1;
        head_ = true;
        previous_end_ = kCyberloadFirstEnd;
        next_frame(Phase::kOffset);
    }

    void add(bool whole, const BytePlace& end) {
        TapeBlock block =
            unchecked_chain_block(LoaderFamily::kCyberloadF1, head_, start_, end, start_address_, &crc_, whole);
        previous_end_ = static_cast<uint16_t>(start_address_ + block.size);
        add_block(events_, std::move(block));
        chain_listed_ = true;
        chain_end_ = end.end_offset;
    }

    // The pulses, the tape or the boot file end the chain: a file whose
    // data were cut short is listed as such; the last file is listed
    // whole once its data ended, with its trailing byte or without.
    void stop() {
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

    PulseBitReader bits_;
    FrameSeek seek_;
    Phase phase_ = Phase::kSeek;
    uint32_t frame_ = 0;
    uint32_t frame_count_ = 0;

    bool head_ = false;
    bool held_ = false;  // the last file, waiting for its trailing byte
    size_t chain_offset_ = 0;
    size_t chain_end_ = 0;
    bool chain_listed_ = false;
    BlockStart start_;  // of the file being read
    uint16_t previous_end_ = kCyberloadFirstEnd;
    uint16_t start_address_ = 0;
    BytePlace last_place_;
    PulsePlace pilot_place_;  // the first pulse of the pilot being read
    Crc32Buffer crc_;
};

}  // namespace

std::unique_ptr<FamilyDetector> make_cyberload_detector(ScanEvents* events) {
    return std::make_unique<CyberloadDetector>(events);
}
