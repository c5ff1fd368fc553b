// Ocean/Imagine's chains, F1 to F3: a long pilot of 0 bits, one 1 bit,
// (F2 and F3: $AA), then a control byte ($00 or $01) and sub-blocks of
// page, 256 bytes and the next control byte, with no check. F1 and F2 end
// at a page of $00, then a trailer of 0 bits; F3 at a page of $02 followed
// by more $02 bytes. One block per sub-block: the head from the pilot on,
// the next ones from their page byte; the chain's variant is known at its
// end, so its blocks are held until then. An $AA chain whose bytes read as a
// Novaload file or Special chain that checks is left to Novaload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "decoding/block_format.h"
#include "decoding/chain_pages.h"
#include "decoding/detector.h"
#include "decoding/payload_format.h"
#include "model/loader_family.h"
#include "model/tape_block.h"

struct ScanEvents;

inline constexpr uint8_t kOceanMark = 0xAA;      // F2, F3: after the pilot's 1 bit
inline constexpr uint8_t kOceanF3EndPage = 0x02;  // F3: then $02 bytes to the end

class OceanImagineFormat final : public PayloadFormat {
public:
    using PayloadFormat::PayloadFormat;

    void block_started(const BlockStart& start) override;
    bool take_byte(uint8_t value, const BytePlace& place) override;
    void block_broken(const BytePlace& last) override;
    void trailer_ended(const BytePlace& end) override;
    bool lists_block() const override { return !chain_.empty() || listed_; }

private:
    enum class Part : uint8_t { kFirst, kLeadControl, kPage, kData, kControl };

    bool novaload_reads_it(uint8_t value);
    void end_sub_block(const BytePlace& end);
    void emit_chain(LoaderFamily family, const BytePlace* trailer_end);

    Part part_ = Part::kFirst;
    bool marked_ = false;  // $AA after the pilot: F2 or F3
    ChainPages pages_;
    bool all_f3_end_ = false;  // the page and every byte since are $02
    std::vector<TapeBlock> chain_;
    // The bytes after an $AA, as Novaload would read them.
    uint8_t probe_[1 + 255 + 6 + 1] = {};
    size_t probe_count_ = 0;
    // A chain ended by its mark: its variant, until its trailer ends.
    bool ended_ = false;
    LoaderFamily ended_family_ = LoaderFamily::kOceanImagineF1;
};

std::unique_ptr<FamilyDetector> make_ocean_imagine_detector(ScanEvents* events);
