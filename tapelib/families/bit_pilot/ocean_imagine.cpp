/*
 * Reads Ocean/Imagine chains of sub-blocks and holds each finished sub-block in chain_ until the
 * chain's end tells whether it is F1, F2 or F3. take_byte steps part_ from the lead control byte
 * through page, data and control bytes. end_sub_block appends to chain_, and emit_chain sets every
 * held block's family and adds the blocks. After an $AA, each byte is also fed to
 * novaload_reads_it, and a chain Novaload would read is dropped. A chain ended by its mark waits,
 * with ended_ set, for trailer_ended, while block_broken emits whatever was read.
 */
#include "families/bit_pilot/ocean_imagine.h"

#include "decoding/block_place.h"
#include "decoding/two_width/rows.h"
#include "families/bit_pilot/novaload.h"
#include "decoding/scan_events.h"
#include "decoding/two_width/decoder.h"

void OceanImagineFormat::block_started(const BlockStart& start) {
    PayloadFormat::block_started(start);
    part_ = Part::kFirst;
    marked_ = false;
    probe_count_ = 0;
    ended_ = false;
    chain_.clear();
}

void OceanImagineFormat::end_sub_block(const BytePlace& end) {
    // The sub-block that starts an empty chain_ is the head.
    chain_.push_back(pages_.end_page(chain_.empty(), start_, end, &crc_, events_->keep_payloads));
}

void OceanImagineFormat::emit_chain(LoaderFamily family, const BytePlace* trailer_end) {
    // Only the last block takes in the trailer; with no trailer_end, every block keeps its own
    // end.
    if (!chain_.empty() && trailer_end != nullptr) take_in_trailer(&chain_.back(), *trailer_end);
    listed_ = listed_ || !chain_.empty();
    for (TapeBlock& block : chain_) {
        block.family = family;
        add_block(events_, std::move(block));
    }
    chain_.clear();
    ended_ = false;
}

// After an $AA: a Novaload header that makes sense, or a Special chain's
// first sub-block whose sum fits, is Novaload's, whatever the pilot's
// length.
bool OceanImagineFormat::novaload_reads_it(uint8_t value) {
    // Once probe_ is full no byte can be Novaload's, and the checks below fire only at their exact
    // count, so any other byte returns false.
    if (probe_count_ == sizeof probe_) return false;
    probe_[probe_count_++] = value;
    if (probe_[0] == 0x55) {
        // Special: $55, page byte, the page's bytes, then a sum byte over the page byte and its
        // data.
        if (probe_count_ != 1 + 1 + kChainPageBytes + 1) return false;
        uint8_t sum = 0;
        for (size_t i = 1; i < probe_count_ - 1; ++i) sum = static_cast<uint8_t>(sum + probe_[i]);
        return sum == probe_[probe_count_ - 1];
    }
    // Novaload: name length, name, six field bytes; a name length of 16 is decided at the 23rd
    // byte.
    if (probe_count_ != 1 + size_t{probe_[0]} + kNovaloadFieldBytes) return false;
    NovaloadHeader header;
    return novaload_header(probe_, probe_count_, &header);
}

bool OceanImagineFormat::take_byte(uint8_t value, const BytePlace& place) {
    if (marked_ && novaload_reads_it(value)) {
        // The held sub-blocks are dropped and false stops the reading, leaving these bytes to
        // Novaload.
        chain_.clear();
        return false;
    }
    switch (part_) {
        case Part::kFirst:
            if (value == kOceanMark) {
                marked_ = true;
                part_ = Part::kLeadControl;
                return true;
            }
            // No $AA: an F1 chain, whose first byte is already the control byte.
            [[fallthrough]];
        case Part::kLeadControl:
            // The first control byte, $00 or $01, is what the loader
            // accepts the chain on.
            if (value > 1) {
                chain_.clear();
                return false;
            }
            part_ = Part::kPage;
            pages_.begin(place);
            return true;
        case Part::kPage:
            if (value == 0) {
                ended_ = true;
                // Page $00 ends the chain; its variant waits in ended_family_ until trailer_ended.
                ended_family_ = marked_ ? LoaderFamily::kOceanImagineF2 : LoaderFamily::kOceanImagineF1;
                return false;
            }
            pages_.start_page(value);
            // Only a marked chain can be F3, and the run of $02 is counted from its page byte.
            all_f3_end_ = marked_ && value == kOceanF3EndPage;
            part_ = Part::kData;
            return true;
        case Part::kData:
            all_f3_end_ = all_f3_end_ && value == kOceanF3EndPage;
            if (pages_.take(value, &crc_)) part_ = Part::kControl;
            return true;
        case Part::kControl:
            if (all_f3_end_ && value == kOceanF3EndPage) {
                // F3's end: $02 bytes, not a page.
                crc_.clear();
                ended_ = true;
                ended_family_ = LoaderFamily::kOceanImagineF3;
                return false;
            }
            // The control byte closes the sub-block and comes before the next page byte.
            end_sub_block(place);
            part_ = Part::kPage;
            return true;
    }
    return false;
}

void OceanImagineFormat::block_broken(const BytePlace& last) {
    if (part_ == Part::kData && all_f3_end_) {
        // Cut short in F3's run of $02 bytes: the chain's end.
        emit_chain(LoaderFamily::kOceanImagineF3, nullptr);
        return;
    }
    // A sub-block with bytes read is kept, cut short, before the chain is emitted.
    if (part_ == Part::kData || part_ == Part::kControl) end_sub_block(last);
    // Before the first page byte nothing is held.
    if (part_ == Part::kFirst || part_ == Part::kLeadControl) return;
    emit_chain(marked_ ? LoaderFamily::kOceanImagineF2 : LoaderFamily::kOceanImagineF1, nullptr);
}

void OceanImagineFormat::trailer_ended(const BytePlace& end) {
    // Only a chain ended by its mark is emitted here, with the trailer in its last block.
    if (ended_) emit_chain(ended_family_, &end);
}

std::unique_ptr<FamilyDetector> make_ocean_imagine_detector(ScanEvents* events) {
    return make_two_width_detector(&kOceanImagine, std::make_unique<OceanImagineFormat>(events), events);
}
