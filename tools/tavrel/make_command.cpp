/*
 * Builds a TAP tape from .prg program files, or from the built-in demo programs, and writes it to
 * the file named by -o. run_make reads the arguments, refuses an output that output_problem
 * rejects, and then loads each program through load_program. A program's first two bytes give its
 * load address and the rest is its body. make_tape encodes the programs for the chosen machine and
 * video, and the written bytes are tallied as a player would, to report the tape time.
 */
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "writers/rom/demo_programs.h"
#include "output_file.h"
#include "model/player_tally.h"
#include "writers/rom/rom_encoder.h"
#include "container/tap_file.h"

namespace {

// A .prg file opens with its load address, low byte first.
constexpr size_t kLoadAddressBytes = 2;
constexpr uint32_t kTopAddress = 0xFFFF;  // the end address (one past the last byte) must fit in 16 bits

// OR-ing with 0x20 turns an upper-case letter into lower case, so "GAME.PRG" and "game.prg" both
// pass.
bool ends_with_prg(const char* arg) {
    const size_t length = strlen(arg);
    if (length < 4) return false;
    const char* tail = arg + length - 4;
    return tail[0] == '.' && (tail[1] | 0x20) == 'p' && (tail[2] | 0x20) == 'r' &&
           (tail[3] | 0x20) == 'g';
}

// The file name without folder and extension. Never cut: a name too long
// for the tape is refused as an explicit one is, and NAME gives another.
std::string default_name(const char* path) {
    std::string name = path;
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    // Callers check ends_with_prg first, so the last four characters are always ".prg", even after
    // the folder is removed. For example, "games/Foo.prg" gives "Foo".
    name.erase(name.size() - 4);
    return name;
}

bool load_program(const char* path, const std::string& name, bool named, TapeProgram* program) {
    // The name is checked before the file is read, so a bad name fails without any reading. The
    // hint to give a NAME appears only when the name came from the file name.
    if (!set_program_name(program, name.c_str())) {
        fprintf(stderr,
                "tavrel: the name \"%s\" does not fit on tape (at most %zu characters: "
                "letters, digits, blanks and !\"#$%%&'()*+,-./:;<=>?@[\\]^_)%s\n",
                name.c_str(), kTapeNameLength, named ? "" : "; give a NAME after the file");
        return false;
    }
    std::vector<uint8_t> bytes;
    // errno is cleared so that a failure which sets no errno reports EIO rather than a stale code.
    errno = 0;
    if (!read_whole_file(path, &bytes)) {
        fprintf(stderr, "tavrel: cannot read %s: %s\n", path, strerror(errno != 0 ? errno : EIO));
        return false;
    }
    // At least three bytes are needed: the two address bytes and one byte of body.
    if (bytes.size() <= kLoadAddressBytes) {
        fprintf(stderr, "tavrel: %s holds no program (a load address and at least one byte)\n",
                path);
        return false;
    }
    // The address bytes 01 08 give $0801.
    program->load_address = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    program->body.assign(bytes.begin() + kLoadAddressBytes, bytes.end());
    // The sum is taken in size_t, so it cannot wrap. Load $C000 with 16383 bytes ends at $FFFF and
    // is accepted; one byte more is refused.
    if (program->load_address + program->body.size() > kTopAddress) {
        fprintf(stderr, "tavrel: %s does not fit in memory below $FFFF from $%04X\n", path,
                program->load_address);
        return false;
    }
    return true;
}

}  // namespace

// The scan starts at argv[0], so argv holds only this command's own arguments.
int run_make(int argc, char** argv) {
    const char* out_path = nullptr;
    bool demo = false;
    bool force = false;
    MadeTapeSettings settings;
    std::vector<const char*> inputs;
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "--machine") == 0 || strcmp(argv[i], "--video") == 0) {
            // The third character tells "--machine" from "--video".
            const bool machine = argv[i][2] == 'm';
            // A missing value becomes "", which falls through to the error below.
            const char* value = i + 1 < argc ? argv[++i] : "";
            if (machine && strcmp(value, "c64") == 0) {
                settings.machine = Machine::kC64;
            } else if (machine && strcmp(value, "vic20") == 0) {
                settings.machine = Machine::kVic20;
            } else if (!machine && strcmp(value, "pal") == 0) {
                settings.video = Video::kPal;
            } else if (!machine && strcmp(value, "ntsc") == 0) {
                settings.video = Video::kNtsc;
            } else {
                fprintf(stderr, "tavrel: %s takes %s, not \"%s\"\n", machine ? "--machine" : "--video",
                        machine ? "c64 or vic20" : "pal or ntsc", value);
                return 1;
            }
        } else if (strcmp(argv[i], "-o") == 0) {
            if (i + 1 >= argc) {
                fprintf(stderr, "tavrel: -o needs the name of the TAP file to write\n");
                return 1;
            }
            out_path = argv[++i];
        } else if (strcmp(argv[i], "--demo") == 0) {
            demo = true;
        } else if (strcmp(argv[i], "--force") == 0) {
            force = true;
        } else {
            // NAME arguments land here too; they are told apart from files in the loop below.
            inputs.push_back(argv[i]);
        }
    }
    if (out_path == nullptr) {
        fprintf(stderr, "tavrel: make needs -o OUT.tap\n");
        return 1;
    }
    if (demo && !inputs.empty()) {
        fprintf(stderr, "tavrel: make --demo takes no program files\n");
        return 1;
    }
    if (!demo && inputs.empty()) {
        fprintf(stderr, "tavrel: make needs at least one program file (FILE.prg [NAME])\n");
        return 1;
    }

    // Every argument may name a program file: none is written over, and an
    // existing tape only when forced.
    const std::string refused = output_problem(out_path, std::vector<std::string>(inputs.begin(), inputs.end()), force);
    if (!refused.empty()) {
        fprintf(stderr, "tavrel: %s\n", refused.c_str());
        return 1;
    }

    std::vector<TapeProgram> programs;
    if (demo) {
        // With --demo, inputs is empty, so the demo programs are the whole tape.
        programs = demo_programs();
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        const char* path = inputs[i];
        if (!ends_with_prg(path)) {
            fprintf(stderr, "tavrel: %s: a program file's name must end in .prg\n", path);
            return 1;
        }
        std::string name = default_name(path);
        // A following argument not ending in .prg is this program's NAME. "a.prg TITLE b.prg"
        // gives a named TITLE and b named b.
        const bool named = i + 1 < inputs.size() && !ends_with_prg(inputs[i + 1]);
        if (named) name = inputs[++i];
        TapeProgram program;
        if (!load_program(path, name, named, &program)) return 1;
        programs.push_back(std::move(program));
    }

    const MadeTape tape = make_tape(programs, settings);
    errno = 0;
    if (!write_whole_file(out_path, tape.bytes)) {
        fprintf(stderr, "tavrel: cannot write %s: %s\n", out_path, strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    // The tape time comes from tallying the written bytes, timed by the clock of the chosen
    // machine and video.
    const PlayerTally tally = tally_as_player(tape.bytes.data(), tape.bytes.size());
    printf("%s: %zu program%s, %zu byte%s, %s %s, tape time %s\n", out_path, programs.size(),
           programs.size() == 1 ? "" : "s", tape.bytes.size(), tape.bytes.size() == 1 ? "" : "s",
           machine_name(settings.machine), video_label(settings.video),
           format_tape_time(tally.total_cycles, machine_clock(settings.machine, settings.video)).c_str());
    return 0;
}
