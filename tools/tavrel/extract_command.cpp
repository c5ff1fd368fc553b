/*
 * Turns a catalog read with its payloads kept into files on disk for the extract command.
 * plan_extract walks the entries in order and builds an ExtractPlan of files to write and of files
 * skipped with a reason. run_extract then checks the tape, makes the folder, writes each planned
 * file and prints a line per file number. Program blocks are split into parts wherever they stop
 * following each other in memory, and a sequential file saved by a ROM loader becomes one .seq.
 * Skipped reasons are printed between the written files by number, so both lists in the plan must
 * stay sorted by file number.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "commands.h"
#include "extract_files.h"
#include "decoding/detector.h"
#include "families/rom/rom_format.h"
#include "scan_progress.h"
#include "container/tap_file.h"
#include "catalogue/tape_catalog.h"
#include "tape_check.h"
#include "tape_source.h"

namespace {

// Headers and control blocks hold none of the file's bytes, and a block without a decoded payload
// has nothing to give.
bool is_data_block(const TapeBlock& block) {
    return block.has_payload && block.kind != BlockKind::kHeader && block.kind != BlockKind::kControl;
}

std::string number_text(size_t number, size_t digits) {
    std::string text = std::to_string(number);
    // Pads with zeros on the left: 7 with 3 digits gives "007". A number longer than `digits`
    // stays whole.
    if (text.size() < digits) text.insert(0, digits - text.size(), '0');
    return text;
}

void mark_check(ExtractedFile* file, const TapeBlock& block) {
    // A failing block makes the whole file fail for good. A fitting block only raises a file that
    // has no check yet, so a later fit never hides an earlier failure.
    if (block.check == CheckState::kFails) {
        file->check = CheckState::kFails;
    } else if (block.check == CheckState::kFits && file->check == CheckState::kNone) {
        file->check = CheckState::kFits;
    }
}

// A data file: its blocks' bytes after their type byte, in order, up to
// the $00 the ROM writes into the last block when the file is closed.
void plan_data_file(const CatalogEntry& entry, const std::vector<const TapeBlock*>& chosen, size_t number,
                    size_t digits, ExtractPlan* plan) {
    ExtractedFile file;
    file.number = number;
    file.data_file = true;
    file.file_name = extract_file_name(number, digits, entry.unnamed ? "" : entry.name, 1, ".seq");
    file.family = loader_family_name(entry.family);
    // The C16's blocks hold the bytes after the type byte alone, as its ROM keeps them.
    const size_t type_bytes = entry.family == LoaderFamily::kC16RomLoader ? 0 : 1;
    for (const TapeBlock* block : chosen) {
        // A block holding no more than its type byte adds nothing to the file.
        if (block->payload.size() > type_bytes) {
            file.bytes.insert(file.bytes.end(), block->payload.begin() + static_cast<std::ptrdiff_t>(type_bytes),
                              block->payload.end());
        }
        mark_check(&file, *block);
    }
    // last is the number of bytes the final block added. A final payload of a type byte plus 5
    // gives 5, and the $00 is looked for only in those 5 trailing bytes, so a zero earlier in the
    // file is kept.
    const size_t last = chosen.back()->payload.size() > type_bytes ? chosen.back()->payload.size() - type_bytes : 0;
    const auto end_mark = std::find(file.bytes.end() - static_cast<std::ptrdiff_t>(last), file.bytes.end(), 0);
    // Everything from the first $00 on is dropped. With no $00, find gives end() and nothing is
    // erased.
    file.bytes.erase(end_mark, file.bytes.end());
    plan->files.push_back(std::move(file));
}

// Where a file's blocks go: one part per run of blocks that follow each
// other in memory.
void plan_entry(const CatalogEntry& entry, size_t number, size_t digits, ExtractPlan* plan) {
    std::vector<const TapeBlock*> chosen;  // the copy of each block that is written
    for (const TapeBlock& block : entry.blocks) {
        if (!is_data_block(block)) continue;
        // A repeat that comes before any kept block is taken as a first copy. Otherwise a repeat
        // replaces the kept copy only when that copy fails and the repeat fits; in every other
        // case the repeat is dropped.
        if (block.repeat && !chosen.empty()) {
            if (chosen.back()->check == CheckState::kFails && block.check == CheckState::kFits) chosen.back() = &block;
            continue;
        }
        chosen.push_back(&block);
    }
    // When every block is a header, a control block or without a payload, the file is recorded as
    // skipped, with its family named in the reason.
    if (chosen.empty()) {
        plan->skipped.push_back({number, std::string("no data decoded (") + loader_family_name(entry.family) + ")"});
        return;
    }
    const bool rom = is_rom_loader(entry.family);
    // Only ROM loaders get the sequential-file treatment; other families are split into parts by
    // address even with that type.
    if (rom && entry.type == kSequentialFileType) {
        plan_data_file(entry, chosen, number, digits, plan);
        return;
    }
    size_t part = 0;
    uint32_t next = 0;  // where the part's bytes end in memory
    for (const TapeBlock* block : chosen) {
        // Each such block adds one skipped line under the file's number, while the file's other
        // blocks are still written. part is left as it was, so when no part has been opened yet,
        // the next block with an address still opens part 1.
        if (!block->has_address) {
            plan->skipped.push_back({number, "a block without a load address, not written"});
            continue;
        }
        // A block at $0801 of 512 bytes sets next to $0A01. A block starting at $0A01 joins the
        // same part, while one at $C000 opens part 2, named with "-2".
        if (part == 0 || block->start_address != next) {
            ExtractedFile file;
            file.number = number;
            file.file_name = extract_file_name(number, digits, entry.unnamed ? "" : entry.name, ++part);
            file.address = block->start_address;
            // The ROM loads a BASIC program at its machine's start of BASIC rather than at the
            // header's address, so loads_at and the machine's name go with the file for the
            // listing.
            if (rom && entry.type == kBasicProgramType) {
                file.loads_at = relocatable_load_address(entry.family);
                file.basic_machine = entry.family == LoaderFamily::kC16RomLoader     ? "the C16/Plus4"
                                     : entry.family == LoaderFamily::kVic20RomLoader ? "an unexpanded VIC-20"
                                                                                     : "the C64";
            }
            file.family = loader_family_name(entry.family);
            plan->files.push_back(std::move(file));
        }
        ExtractedFile& file = plan->files.back();
        file.bytes.insert(file.bytes.end(), block->payload.begin(), block->payload.end());
        mark_check(&file, *block);
        // next is the address a following block must start at to join this part.
        next = block->start_address + static_cast<uint32_t>(block->payload.size());
    }
}

// A .prg: the load address, then the bytes; a .seq: the bytes alone.
bool write_prg(const std::filesystem::path& path, const ExtractedFile& file) {
    FILE* out = fopen(path.string().c_str(), "wb");
    if (out == nullptr) return false;
    // The address is written low byte first, as a .prg starts: $0801 gives 01 08.
    const uint8_t address[2] = {static_cast<uint8_t>(file.address), static_cast<uint8_t>(file.address >> 8)};
    // A data file skips the address, and an empty byte vector skips the second fwrite.
    bool ok = (file.data_file || fwrite(address, 1, 2, out) == 2) &&
              (file.bytes.empty() || fwrite(file.bytes.data(), 1, file.bytes.size(), out) == file.bytes.size());
    // fclose runs even after a failed write, and a failure to close also fails the file, since
    // buffered bytes may only be written at that point.
    ok = fclose(out) == 0 && ok;
    return ok;
}

}  // namespace

std::string extract_file_name(size_t number, size_t digits, const std::string& name, size_t part,
                              const char* extension) {
    std::string text = number_text(number, digits);
    std::string safe;
    for (char c : name) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '-' || c == '_';
        safe += keep ? c : '_';
    }
    // Windows drops a name's trailing dots.
    for (size_t i = safe.size(); i > 0 && safe[i - 1] == '.'; --i) safe[i - 1] = '_';
    // File 3 of 12, named "MY GAME.", part 2 gives "03-MY_GAME_-2.prg". An empty name with part 1
    // gives "03.prg".
    if (!safe.empty()) text += "-" + safe;
    if (part > 1) text += "-" + std::to_string(part);
    return text + extension;
}

ExtractPlan plan_extract(const TapeCatalog& catalog) {
    ExtractPlan plan;
    // The number takes at least two digits, more when the file count is longer: 150 files give
    // "001" to "150".
    const size_t digits = std::max<size_t>(2, std::to_string(catalog.entries.size()).size());
    // Numbers run from 1 in catalog order, so plan.files and plan.skipped both come out sorted by
    // number.
    for (size_t i = 0; i < catalog.entries.size(); ++i) plan_entry(catalog.entries[i], i + 1, digits, &plan);
    return plan;
}

int run_extract(const ExtractRequest& request) {
    // A file that is no tape is said before any folder is made.
    const TapeFileLook look = look_at_tape_file(request.tape);
    if (!look.problem.empty()) {
        fprintf(stderr, "tavrel: %s\n", look.problem.c_str());
        return 1;
    }
    // A missing signature only draws a warning; the file is scanned all the same.
    if (look.has_header && !look.header.signature_ok) {
        fprintf(stderr, "tavrel: warning: %s does not start with %s or %s; scanning it all the same\n",
                request.tape.c_str(), kTapSignature, kC16TapSignature);
    }
    TapeCatalog catalog;
    CatalogOptions options;
    // Payloads are kept because the plan copies the blocks' bytes into the files.
    options.keep_payloads = true;
    if (!catalog_any_tape(request.tape, request.machine, &catalog, options)) return 1;
    // Problems the catalog met are reported, but they do not stop the extraction.
    for (const std::string& problem : catalog.problems) fprintf(stderr, "tavrel: %s: %s\n", request.tape.c_str(), problem.c_str());
    const std::filesystem::path folder(request.folder.empty() ? "." : request.folder);
    std::error_code error;
    // With an error code given, neither a failure nor an existing folder throws; whether a folder
    // now stands there is checked next.
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) {
        // The reason, or for a file in the way, that it is one.
        std::error_code kind_error;
        const bool in_the_way = std::filesystem::exists(folder, kind_error) && !std::filesystem::is_directory(folder, kind_error);
        // When no error was reported yet the path is not a folder, something else is in the way,
        // and that is what the message says.
        const std::string why = in_the_way || !error ? "a file of that name is there" : error.message();
        fprintf(stderr, "tavrel: cannot make the folder %s: %s\n", folder.string().c_str(), why.c_str());
        return 1;
    }
    const ExtractPlan plan = plan_extract(catalog);
    size_t written = 0;
    size_t skipped = 0;
    // In the files' order: what a file gave, or why it gave nothing.
    const auto say_skipped_before = [&](size_t number) {
        // Prints each skipped file whose number is below `number`. Skipped lines for file N
        // therefore come after N's written parts and before file N+1.
        for (; skipped < plan.skipped.size() && plan.skipped[skipped].number < number; ++skipped) {
            printf("%3zu  nothing written: %s\n", plan.skipped[skipped].number, plan.skipped[skipped].reason.c_str());
        }
    };
    for (const ExtractedFile& file : plan.files) {
        say_skipped_before(file.number);
        const std::filesystem::path path = folder / file.file_name;
        // The first file that cannot be written ends the command; the files written before it stay
        // on disk.
        if (!write_prg(path, file)) {
            fprintf(stderr, "tavrel: cannot write %s\n", path.string().c_str());
            return 1;
        }
        ++written;
        const char* fails = file.check == CheckState::kFails ? "  check fails" : "";
        if (file.data_file) {
            printf("%3zu  %s  data file  %s  %s%s\n", file.number, path.string().c_str(),
                   counted(file.bytes.size(), "byte").c_str(), file.family.c_str(), fails);
            continue;
        }
        // end is one past the last byte: $0801 with 512 bytes prints as $0801-$0A01.
        const uint32_t end = file.address + static_cast<uint32_t>(file.bytes.size());
        printf("%3zu  %s  $%04X-$%04X  %s  %s%s\n", file.number, path.string().c_str(), file.address,
               static_cast<unsigned>(end), counted(file.bytes.size(), "byte").c_str(), file.family.c_str(), fails);
        // The address written is the header's; LOAD "NAME" puts it elsewhere.
        if (file.loads_at != 0) {
            printf("     relocatable program: loads at $%04X, the start of BASIC on %s (its header names $%04X)\n",
                   file.loads_at, file.basic_machine.c_str(), file.address);
        }
    }
    // SIZE_MAX prints the skipped files left after the last written one.
    say_skipped_before(SIZE_MAX);
    // The count covers the parts written, so one tape file split in two counts as 2.
    printf("%zu file%s written to %s\n", written, written == 1 ? "" : "s", folder.string().c_str());
    // The files stand, but a file without the signature is not a sound TAP file.
    return catalog.header.signature_ok ? 0 : 1;
}
