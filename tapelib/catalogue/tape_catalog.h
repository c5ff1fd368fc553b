// What a tape holds, found in one pass over its pulses: every block any
// family's detector read, grouped into files, the places a load can begin,
// named where the format is known, with their place on the tape in bytes
// and in tape time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/family_table.h"
#include "catalogue/unread_stretches.h"
#include "model/loader_family.h"
#include "container/tap_file.h"
#include "model/tape_block.h"
#include "model/tape_machine.h"

// A file: where a load begins, and the blocks it reads. A file begins at
// the tape's first block, at a block of another family than the one
// before, after at least a second of silence, at a block whose pilot alone
// has kFilePilotPulses or more, and at a block that always starts a load
// (TapeBlock::starts_load); a block that continues a load never begins one.
struct CatalogEntry {
    // File offset of the first pulse of the file's first block's pilot:
    // where the player starts when this entry is chosen.
    size_t pilot_offset = 0;
    LoaderFamily family = LoaderFamily::kRomLoader;
    // As the machine shows it, trailing blanks dropped; empty for an unnamed block.
    std::string name;
    // What the index line carries after the offset: the name, or for an
    // unnamed block "(unnamed block at m:ss)".
    std::string description;
    bool unnamed = false;  // no header names it
    bool has_addresses = false;
    uint16_t start_address = 0, end_address = 0;  // end exclusive
    uint8_t type = 0;  // file type byte where the format has one
    // Over the blocks that carry data (not headers), a block and its repeat
    // counted as one: fails when one of them fails in every copy, fits when
    // they all fit, none when no block has a check.
    CheckState check = CheckState::kNone;
    // A data block's first copy fails its check and only its repeat fits.
    bool repeat_fits = false;
    // Tape time at pilot_offset, counted as the player's meter counts from
    // offset 20 (player_tally.h): every pulse that begins before it.
    uint64_t start_cycles = 0;
    // Tape time at the end of the last pulse of this file's last block: the
    // data block's end marker (ROM loader, the repeat when there is one), the
    // data block's check byte (Turbo Tape 64), or the last pulse before the
    // silence or the next pilot that ends an unknown block.
    uint64_t end_cycles = 0;
    std::vector<TapeBlock> blocks;  // tape order
};

// A pilot this long begins a file whatever came before it.
inline constexpr uint32_t kFilePilotPulses = 1024;

struct TapeCatalog {
    TapHeaderFields header;
    // The machine whose clock every time is shown at (header bytes 13 and
    // 14, or what the pulses plainly show), and the header's oddities, one
    // line each (tap_header_check.h).
    TapeMachine machine;
    std::vector<std::string> header_problems;
    std::vector<CatalogEntry> entries;  // tape order
    // One line each (damaged headers etc.), without the "tavrel: " prefix.
    std::vector<std::string> problems;
    // Half a second or more of pulses that no block covers (not pauses):
    // what no reader understood.
    std::vector<UnreadStretch> unread;
    uint64_t total_cycles = 0;  // as the player's last time line ends (in 64 bits: no wrap)
    uint64_t one_byte_pulses = 0;  // read the player's way, as info shows them
    uint64_t long_counts = 0;
    uint64_t file_size = 0;
};

// How a catalog is read.
struct CatalogOptions {
    // Blocks keep their payload's bytes (TapeBlock::payload), for writing
    // files out; memory then grows with the tape.
    bool keep_payloads = false;
    // Given the bytes read so far after every chunk of a file on disk, so
    // that a long scan can be shown.
    std::function<void(uint64_t)> progress;
    // A file on disk is read no further than this many bytes (0: to its
    // end), as a player that stops there would send it.
    uint64_t read_limit = 0;
    // The machine the user names, over the header's.
    MachineChoice machine_choice;
};

// Over bytes in memory: the whole TAP file, header included. Fewer than
// kTapHeaderBytes bytes give an empty catalog.
TapeCatalog catalog_tape_bytes(const uint8_t* file, size_t size, const CatalogOptions& options = {});

// Over a file on disk, read in fixed-size chunks so that memory stays
// bounded whatever the tape's size. False, with the reason in one line
// where `reason` is given ("cannot read PATH", too short for a TAP file).
bool catalog_tape_file(const char* path, TapeCatalog* catalog, const CatalogOptions& options = {},
                       std::string* reason = nullptr);

// The same scan over bytes handed over a piece at a time by whoever makes
// them (a recording's reader, say): the header first, then the data after
// it in any number of pieces, then finish() once.
class TapeScanner {
public:
    TapeScanner(const TapHeaderFields& header, const CatalogOptions& options = {});
    ~TapeScanner();
    TapeScanner(const TapeScanner&) = delete;
    TapeScanner& operator=(const TapeScanner&) = delete;
    // Bytes after the TAP header, in file order.
    void feed(const uint8_t* data, size_t size);
    TapeCatalog finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Blocks (any order) grouped into files by the rule above, in tape order;
// descriptions carry times at `clock_hz`.
std::vector<CatalogEntry> files_from_blocks(std::vector<TapeBlock> blocks, uint32_t clock_hz = kC64PalClock);

// "0x" + hex offset, a blank, the description: one line of an index file.
std::string catalog_index_line(const CatalogEntry& entry);
