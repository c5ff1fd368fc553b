// tavrel: the toolbox for people with a Tavrel device on the desk. Plays
// tapes (knowing what is on them), lists serial ports, and makes, indexes
// and describes TAP files. tavrel-play stays the exact classic player.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "check_command.h"
#include "commands.h"
#include "console.h"
#include "platform/platform.h"
#include "toolbox_commands.h"

namespace {

// --machine and --video as typed, read; "" leaves the header's.
MachineChoice machine_choice(const std::string& machine, const std::string& video) {
    // The strings reaching here were limited by CLI::IsMember to the listed values or left empty;
    // anything that is not "vic20" or "c16" gives kC64 and anything but "ntsc" gives kPal.
    MachineChoice choice;
    // The given flags let callers tell a typed choice from a default: an empty machine gives
    // machine_given false yet still machine kC64.
    choice.machine_given = !machine.empty();
    choice.machine = machine == "vic20" ? Machine::kVic20 : machine == "c16" ? Machine::kC16 : Machine::kC64;
    choice.video_given = !video.empty();
    choice.video = video == "ntsc" ? Video::kNtsc : Video::kPal;
    return choice;
}

// The tape commands keep their own argument conventions; CLI11 has
// already checked the shape, so they get exactly what was typed.
int run_with_arguments(int (*command)(int, char**), std::vector<std::string> arguments) {
    std::vector<char*> argv;
    // The pointers point into the by-value arguments vector, which lives until the command
    // returns.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    // A null entry ends the array like a real argv, while the count passed excludes it.
    argv.push_back(nullptr);
    return command(static_cast<int>(arguments.size()), argv.data());
}

// Whatever the command printed must have reached standard output: a full
// disk or a closed output is one line and a failed run, never silence.
int checked_output(int status) {
    // Cleared first so that a failure which sets no errno is reported as "the output was lost".
    errno = 0;
    // ferror catches a write that failed earlier inside the command even when this flush succeeds.
    const bool flushed = fflush(stdout) == 0 && ferror(stdout) == 0;
    int error = errno;
    // Closed even after a failed flush, since fclose reports writes that only fail when the stream
    // is closed.
    const bool closed = fclose(stdout) == 0;
    // The errno from fclose is used only when the flush went well, so the first failure's reason
    // is the one shown.
    if (flushed && !closed) error = errno;
    // Only when both succeed does the command's own status pass through; any output failure turns
    // it into 1.
    if (flushed && closed) return status;
    fprintf(stderr, "tavrel: cannot write to standard output: %s\n",
            error != 0 ? strerror(error) : "the output was lost");
    return 1;
}

// The command-line library's words put the toolbox's way: what is wrong,
// in a few plain words, without a capital or a full stop.
std::string plain_error(const CLI::Error& error) {
    std::string text = error.what();
    const size_t colon = text.find(": ");
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && colon != std::string::npos) {
        // The library lists them last first.
        std::vector<std::string> words;
        // Splits the text after ": " at single spaces and inserts each word at the front, so the
        // order is reversed; text ending ": y x" gives "unexpected arguments: x y".
        for (size_t at = colon + 2; at < text.size();) {
            size_t end = text.find(' ', at);
            if (end == std::string::npos) end = text.size();
            words.insert(words.begin(), text.substr(at, end - at));
            // Stepping past the space, or past the end on the last word, ends the loop.
            at = end + 1;
        }
        std::string joined;
        for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
        return std::string(words.size() == 1 ? "unexpected argument: " : "unexpected arguments: ") + joined;
    }
    // Only an argument mismatch whose text says something is missing is rewritten; the part before
    // the colon names the option, for example "--port needs a value".
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && colon != std::string::npos &&
        text.find("missing") != std::string::npos) {
        return text.substr(0, colon) + " needs a value";
    }
    const std::string required = " is required";
    // The length check keeps compare from starting before the text when the text is shorter than
    // the suffix.
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && text.size() > required.size() &&
        text.compare(text.size() - required.size(), required.size(), required) == 0) {
        return text.substr(0, text.size() - required.size()) + " is missing";
    }
    const std::string excludes = " excludes ";
    const size_t excluded = text.find(excludes);
    // Text shaped "A excludes B" becomes "A and B cannot go together".
    if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr && excluded != std::string::npos) {
        return text.substr(0, excluded) + " and " + text.substr(excluded + excludes.size()) + " cannot go together";
    }
    // Only an ASCII capital in the first place is lowered; any other text is returned as it came.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// Declared here so that main can stand above it; the second anonymous namespace below defines it.
int run_command(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
    guard_standard_streams();
    platform_prepare_process();
    // Every path out of run_command, failures included, goes through checked_output, so a lost
    // write always makes the exit status 1.
    return checked_output(run_command(argc, argv));
}

namespace {

int run_command(int argc, char** argv) {
    CLI::App app{"tavrel: plays Commodore tape images to a Tavrel device, and finds what is on them.",
                 "tavrel"};
    // A wrong command line is one line, like every other failure.
    app.failure_message([](const CLI::App* command, const CLI::Error& error) {
        // The name path is built from the command that failed up to the root, so a failure inside
        // play reads "tavrel play".
        std::string where = command->get_name();
        for (const CLI::App* up = command->get_parent(); up != nullptr; up = up->get_parent()) {
            where = up->get_name() + " " + where;
        }
        // The error reaches the top; the subcommand whose line it was knows its own help.
        for (const CLI::App* sub : command->get_subcommands()) where += " " + sub->get_name();
        // Every parse failure becomes one line, for example "tavrel: --port needs a value (see
        // tavrel play --help)".
        return "tavrel: " + plain_error(error) + " (see " + where + " --help)\n";
    });
    // Set so --version is recognised; the CallForVersion it raises is caught below, which prints
    // the line itself.
    app.set_version_flag("--version", std::string("tavrel ") + TAVREL_VERSION);
    // A bare option with no command fails the parse here; the case of no arguments at all is
    // handled before parsing.
    app.require_subcommand(1);
    // Options are written --like-this everywhere: on Windows, too, an
    // argument such as /tmp/game.tap is a path, not an option.
    app.allow_windows_style_options(false);
    app.footer(
        "Examples:\n"
        "  tavrel ports                         list the serial ports, the device's marked\n"
        "  tavrel play game.tap                 play to the one device port there is\n"
        "  tavrel play --from 3 game.tap        play from the third file\n"
        "  tavrel info game.tap                 the files on the tape, with their times\n"
        "  tavrel info --blocks game.tap        ... and every file's blocks\n"
        "  tavrel extract game.tap files        every file's data as a .prg in the folder files\n"
        "  tavrel check ~/tapes                 a verdict for every tape in the folder\n"
        "  tavrel info rec.wav                  a cassette recording (WAV, FLAC) read as a tape\n"
        "  tavrel convert rec.wav game.tap      ... and kept as a TAP file (game.tap to a WAV, too)\n"
        "  tavrel play rec.wav                  play a recording to the device\n"
        "\n"
        "tavrel-play, the classic player, takes the port and the tape directly.");

    // Each command's help ends in examples of its own.
    const auto examples = [](CLI::App* command, const char* lines) {
        command->footer(std::string("Examples:\n") + lines);
    };
    PlayRequest play;
    CLI::App* play_command = app.add_subcommand(
        "play", "Play a tape to the device, showing where it is; Ctrl-C stops and tells how to resume.");
    play_command->add_option("--port", play.port,
                             "the device's serial port (default: the one likely device port)");
    CLI::Option* from = play_command->add_option(
        "--from", play.from, "start at this file: its number as info lists it, or its name (a unique prefix will do)");
    CLI::Option* offset = play_command->add_option(
        "--offset", play.offset, "start at this byte offset into the TAP file (decimal or 0x hex, 20 or more)");
    // --from and --offset name the start in two ways, so giving both is a parse error, worded by
    // plain_error.
    from->excludes(offset);
    play_command->add_option("--index", play.index_path,
                             "the tape's files from this index file (default: NAME.idx beside NAME.tap, if there is one)");
    play_command->add_flag("--force", play.force,
                           "play a tape whose header is odd (unknown version or signature) or whose length field disagrees with the data");
    play_command->add_flag("-q,--quiet", play.quiet, "say only how it ended, and errors");
    // Every command that takes a tape takes these: over a TAP header that
    // names the wrong machine, and a recording's clock.
    const auto machine_options = [](CLI::App* command, std::string* machine, std::string* video) {
        command->add_option("--machine", *machine,
                            "the tape's machine, over its header's; a recording's clock (c64, vic20, c16; default c64)")
            ->check(CLI::IsMember({"c64", "vic20", "c16"}));
        command->add_option("--video", *video, "the tape's video standard, over its header's (pal, ntsc; default pal)")
            ->check(CLI::IsMember({"pal", "ntsc"}));
    };
    machine_options(play_command, &play.machine, &play.video);
    play_command->add_option("TAPE", play.tape_path, "the TAP file or cassette recording (WAV, FLAC ...)")->required();

    examples(play_command,
             "  tavrel play game.tap                 play to the one device port there is\n"
             "  tavrel play --from 3 game.tap        play from the third file (as info numbers them)\n"
             "  tavrel play --from star game.tap     play from the file whose name starts STAR\n"
             "  tavrel play --port /dev/ttyUSB0 game.tap");
    CLI::App* ports_command =
        app.add_subcommand("ports", "List the serial ports, marking those likely to be a Tavrel device.");

    examples(ports_command, "  tavrel ports                         list the serial ports, the device's marked");
    IndexRequest index;
    CLI::App* index_command = app.add_subcommand(
        "index", "Print an index file for tavrel-play -i: one line per file found on the tape.");
    index_command->add_flag("--write", index.write, "write NAME.idx beside each NAME.tap instead");
    index_command->add_flag("--force", index.force, "with --write, replace an index file that is there");
    index_command->add_option("--merge", index.merge_path,
                              "keep this index's entries as they are and add the files it lacks");
    std::string index_machine;
    std::string index_video;
    machine_options(index_command, &index_machine, &index_video);
    index_command->add_option("TAPE", index.tapes, "the TAP files or recordings")->required();
    examples(index_command,
             "  tavrel index game.tap                the index on standard output\n"
             "  tavrel index --write *.tap           NAME.idx beside each NAME.tap\n"
             "  tavrel index --merge game.idx --write game.tap\n"
             "                                       add the files game.idx lacks, keeping its lines");
    InfoRequest info;
    CLI::App* info_command = app.add_subcommand(
        "info", "Show a tape's header, its total time and every file on it, numbered from 1.");
    info_command->add_flag("--json", info.json, "print it as JSON, every file with its blocks");
    info_command->add_flag("--blocks", info.blocks, "list every file's blocks under it");
    info_command->add_flag("--wide", info.wide, "lines as long as they need (names in full)");
    std::string info_machine;
    std::string info_video;
    machine_options(info_command, &info_machine, &info_video);
    info_command->add_option("--html", info.html, "also draw the tapes on a report page: timeline and pulse widths");
    info_command->add_option("TAPE", info.tapes, "the TAP files or recordings")->required();

    ConvertRequest convert;
    CLI::App* convert_command = app.add_subcommand(
        "convert", "Convert a cassette recording to a TAP file (its blocks read under every edge setting), or a TAP file to a WAV of its pulses.");
    std::string convert_machine;
    std::string convert_video;
    machine_options(convert_command, &convert_machine, &convert_video);
    // Values outside 8000 to 192000 are refused by the parser before run_convert sees them.
    convert_command->add_option("--rate", convert.rate, "the WAV's sample rate (default 44100)")
        ->check(CLI::Range(8000u, 192000u));
    convert_command->add_option("IN", convert.in, "the recording (WAV, FLAC ...) or the TAP file")->required();
    convert_command->add_option("OUT", convert.out, "the TAP file or WAV to write")->required();
    examples(convert_command,
             "  tavrel convert rec.wav game.tap      a recording kept as a TAP file\n"
             "  tavrel convert game.tap game.wav     a TAP file as a WAV, to record back to cassette");

    examples(info_command,
             "  tavrel info game.tap                 the files on the tape, with their times\n"
             "  tavrel info --blocks game.tap        ... and every file's blocks\n"
             "  tavrel info --json *.tap             all of it as JSON, the tapes in an array");
    ExtractRequest extract;
    CLI::App* extract_command = app.add_subcommand(
        "extract", "Write every file's data as a .prg (load address, then the bytes), one per load, and list them.");
    std::string extract_machine;
    std::string extract_video;
    machine_options(extract_command, &extract_machine, &extract_video);
    extract_command->add_option("TAPE", extract.tape, "the TAP file or recording")->required();
    extract_command->add_option("DIR", extract.folder, "the folder to write to (made if missing; default: the current one)");

    examples(extract_command, "  tavrel extract game.tap files        every file's data as a .prg in the folder files");

    CheckRequest check;
    CLI::App* check_command = app.add_subcommand(
        "check", "Check every tape under the paths (folders are walked): one verdict a line, then a summary.");
    // Limited to 1 to 1024 jobs; left unset, the request keeps its own default.
    check_command->add_option("--jobs,-j", check.jobs, "tapes checked at once (default: one per hardware thread)")
        ->check(CLI::Range(1u, 1024u));
    bool check_json = false;
    bool check_csv = false;
    CLI::Option* json_flag = check_command->add_flag("--json", check_json, "a JSON array, one object per tape, one a line");
    // The two forms exclude each other, so at most one of the two flags below is true after a
    // parse.
    check_command->add_flag("--csv", check_csv, "CSV, a header and one row per tape")->excludes(json_flag);
    check_command->add_option("--html", check.html_path, "also write a report page with a picture of every tape");
    check_command->add_option("PATH", check.paths, "TAP files and folders")->required();
    examples(check_command,
             "  tavrel check ~/tapes                 every tape under the folder, one verdict a line\n"
             "  tavrel check --html report.html ~/tapes   ... and a page with a picture of each tape\n"
             "  tavrel check --csv ~/tapes > tapes.csv    one row per tape, for a spreadsheet");

    std::string out_path;
    bool demo = false;
    std::vector<std::string> programs;
    CLI::App* make_command = app.add_subcommand(
        "make", "Write a TAP file holding C64 or VIC-20 programs in the ROM loader's encoding.");
    // Required even with --demo, since the demo tape is written to the same path.
    make_command->add_option("-o", out_path, "the TAP file to write")->required();
    make_command->add_flag("--demo", demo, "write the demo tape (three small programs)");
    bool force = false;
    make_command->add_flag("--force", force, "replace OUT.tap when it is there (never a program file given)");
    // Unlike the other commands, make starts from "c64" and "pal" and forwards both explicitly, so
    // run_make always receives a machine and a video.
    std::string machine = "c64";
    std::string video = "pal";
    make_command->add_option("--machine", machine, "the machine whose ROM loader writes the tape (default c64)")
        ->check(CLI::IsMember({"c64", "vic20"}));
    make_command->add_option("--video", video, "the machine's video standard, and so its clock (default pal)")
        ->check(CLI::IsMember({"pal", "ntsc"}));
    make_command->add_option("PROGRAMS", programs,
                             "FILE.prg [NAME] ...: each program file, optionally followed by its name");

    examples(make_command,
             "  tavrel make -o game.tap game.prg     one program, named after its file\n"
             "  tavrel make -o two.tap a.prg \"FIRST\" b.prg\n"
             "                                       two programs, the first named FIRST\n"
             "  tavrel make --machine vic20 -o v.tap v.prg\n"
             "  tavrel make --demo -o demo.tap       the demo tape");
    // With no arguments at all the full help goes to standard error and the run counts as failed.
    if (argc < 2) {
        fputs(app.help().c_str(), stderr);
        return 1;
    }
    // tavrel help [COMMAND]: what --help shows.
    std::vector<char*> help_arguments;
    // "tavrel help" and "tavrel help play" are rewritten to "tavrel --help" and "tavrel play
    // --help"; with more words the line is left alone and "help", matching no command, is reported
    // below as unknown.
    if (strcmp(argv[1], "help") == 0 && argc <= 3) {
        help_arguments.push_back(argv[0]);
        if (argc == 3) help_arguments.push_back(argv[2]);
        help_arguments.push_back(const_cast<char*>("--help"));
        argc = static_cast<int>(help_arguments.size());
        // argv now points into help_arguments, which lives until run_command returns.
        argv = help_arguments.data();
    }
    // A first word that is neither an option nor a command is reported here in one line; words
    // starting with '-', such as --version, are left for the parser.
    if (argv[1][0] != '-' && app.get_subcommands([&](const CLI::App* command) {
                                 return command->get_name() == argv[1];
                             }).empty()) {
        fprintf(stderr, "tavrel: unknown command %s (see tavrel --help)\n", argv[1]);
        return 1;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Through standard output's own buffer, so that a write that fails is seen.
        fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::CallForVersion&) {
        printf("tavrel %s\n", TAVREL_VERSION);
        return 0;
    } catch (const CLI::ParseError& error) {
        // app.exit prints the message built by failure_message and returns a status that is
        // collapsed to 0 or 1.
        const int status = app.exit(error);
        return status == 0 ? 0 : 1;
    }

    // A subcommand object tests true only when it was the one parsed, and exactly one can be.
    if (*play_command) {
        // Taken from the option's count, since play.from's own value cannot show whether it was
        // typed.
        play.from_given = from->count() > 0;
        play.machine_choice = machine_choice(play.machine, play.video);
        return run_play(play);
    }
    if (*ports_command) return run_ports();
    if (*index_command) {
        index.machine = machine_choice(index_machine, index_video);
        return run_index_command(index);
    }
    if (*info_command) {
        info.machine = machine_choice(info_machine, info_video);
        return run_info(info);
    }
    if (*extract_command) {
        extract.machine = machine_choice(extract_machine, extract_video);
        return run_extract(extract);
    }
    if (*convert_command) {
        convert.machine = machine_choice(convert_machine, convert_video);
        return run_convert(convert);
    }
    if (*check_command) {
        // The parser lets at most one of the two through, so the order of this test only matters
        // for the kText default.
        check.form = check_json ? CheckForm::kJson : check_csv ? CheckForm::kCsv : CheckForm::kText;
        return run_check(check);
    }
    // Reached only for make, the one command left; its values are rebuilt into the command line
    // run_make parses itself, starting at "-o" with no program name ahead of it.
    std::vector<std::string> make_arguments{"-o", out_path, "--machine", machine, "--video", video};
    if (demo) make_arguments.emplace_back("--demo");
    if (force) make_arguments.emplace_back("--force");
    // The programs go last, in the order typed, so each optional NAME still follows its FILE.prg.
    make_arguments.insert(make_arguments.end(), programs.begin(), programs.end());
    return run_with_arguments(run_make, make_arguments);
}
}  // namespace
