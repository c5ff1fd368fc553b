/*
 * Maps each loader family to its printed name and to the function that makes its detector, or null
 * for rows with no detector of their own. loader_family_name reads its names from these same rows.
 */
#include "accolade.h"
#include "burner.h"
#include "family_detector.h"
#include "rom_scanner.h"
#include "turbo_tape64.h"
#include "xor_block.h"

// The catalog runs the ROM loader's detector first, then every other row
// that has one, then the unknown-loader finder (pilot_detector.h).
const FamilyRow kFamilyRows[] = {
    {LoaderFamily::kRomLoader, "ROM loader", make_rom_detector},
    {LoaderFamily::kTurboTape64, "Turbo Tape 64", make_turbo_tape64_detector},
    {LoaderFamily::kBurner, "Burner", make_burner_detector},
    {LoaderFamily::kBurnerMastertronic, "Burner (Mastertronic)", nullptr},
    {LoaderFamily::kAccolade, "Accolade", make_accolade_detector},
    {LoaderFamily::kFreeload, "Freeload", make_freeload_detector},
    {LoaderFamily::kUsGold, "US Gold", make_us_gold_detector},
    {LoaderFamily::kAceOfAces, "Ace of Aces", make_ace_of_aces_detector},
    {LoaderFamily::kRasterload, "Rasterload", nullptr},
    {LoaderFamily::kVirgin, "Virgin", make_virgin_detector},
    {LoaderFamily::kHiTec, "Hi-Tec", nullptr},
    {LoaderFamily::kFirebird, "Firebird", make_firebird_detector},
    {LoaderFamily::kUnknownTurbo, "unknown turbo", nullptr},
};
// The count comes from the array's byte size, so adding a row needs no other change here.
const size_t kFamilyRowCount = sizeof kFamilyRows / sizeof kFamilyRows[0];

// This is a linear search over the thirteen rows. A value with no row gets the same name as
// kUnknownTurbo.
const char* loader_family_name(LoaderFamily family) {
    for (const FamilyRow& row : kFamilyRows) {
        if (row.family == family) return row.name;
    }
    return "unknown turbo";
}
