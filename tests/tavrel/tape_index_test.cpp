// The index `play` takes from beside the tape: NAME.idx for NAME.tap, in
// either case of the extension; a dot in a folder's name is no extension.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness/temp_files.h"
#include "tape_index.h"

namespace {

TEST(IndexBeside, FoundByTheTapesOwnNameOnly) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("dir.x"));
    std::filesystem::create_directory(dir.file("games"));
    for (const char* name : {"dir.idx", "games/duel.idx", "games/LOUD.IDX", "dir.x/level.idx"}) {
        dir.write(name, "0x14 FIRST\n");
    }
    const struct {
        const char* tape;   // in the folder
        const char* index;  // in the folder, "" for none
    } cases[] = {
        {"games/duel.tap", "games/duel.idx"},
        {"games/LOUD.TAP", "games/LOUD.IDX"},
        {"dir.x/level.tap", "dir.x/level.idx"},
        // No extension of its own: the dot is the folder's.
        {"dir.x/tape", ""},
        {"dir.x/other.tap", ""},
    };
    for (const auto& c : cases) {
        const std::string expected = *c.index == '\0' ? "" : dir.file(c.index);
        EXPECT_EQ(index_beside(dir.file(c.tape)), expected) << c.tape;
    }
}

}  // namespace
