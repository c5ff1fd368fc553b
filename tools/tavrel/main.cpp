// tavrel: the toolbox for people with a Tavrel device on the desk. Plays
// tapes (knowing what is on them), lists serial ports, and makes, indexes
// and describes TAP files. tavrel-play stays the exact classic player.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "console.h"
#include "platform/platform.h"
#include "tape_check.h"
#include "toolbox_commands.h"

namespace {

// The tape commands keep their own argument conventions; CLI11 has
// already checked the shape, so they get exactly what was typed.
int run_with_arguments(int (*command)(int, char**), std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return command(static_cast<int>(arguments.size()), argv.data());
}

// Tapes the tape commands can read in the time reading them takes: checked
// before the command opens any. False after one line for each that is not.
bool tapes_readable(const std::vector<std::string>& tapes) {
    bool readable = true;
    for (const std::string& tape : tapes) {
        const std::string problem = tape_file_problem(tape);
        if (problem.empty()) continue;
        fprintf(stderr, "tavrel: %s\n", problem.c_str());
        readable = false;
    }
    return readable;
}

// Whatever the command printed must have reached standard output: a full
// disk or a closed output is one line and a failed run, never silence.
int checked_output(int status) {
    errno = 0;
    const bool flushed = fflush(stdout) == 0 && ferror(stdout) == 0;
    int error = errno;
    const bool closed = fclose(stdout) == 0;
    if (flushed && !closed) error = errno;
    if (flushed && closed) return status;
    fprintf(stderr, "tavrel: cannot write to standard output: %s\n",
            error != 0 ? strerror(error) : "the output was lost");
    return 1;
}

int run_command(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
    guard_standard_streams();
    platform_prepare_process();
    return checked_output(run_command(argc, argv));
}

namespace {

int run_command(int argc, char** argv) {
    CLI::App app{"tavrel: plays Commodore tape images to a Tavrel device, and finds what is on them.",
                 "tavrel"};
    // A wrong command line is one line, like every other failure.
    app.failure_message([](const CLI::App* command, const CLI::Error& error) {
        std::string where = command->get_name();
        for (const CLI::App* up = command->get_parent(); up != nullptr; up = up->get_parent()) {
            where = up->get_name() + " " + where;
        }
        // The error reaches the top; the subcommand whose line it was knows its own help.
        for (const CLI::App* sub : command->get_subcommands()) where += " " + sub->get_name();
        return "tavrel: " + std::string(error.what()) + " (see " + where + " --help)\n";
    });
    app.set_version_flag("--version", std::string("tavrel ") + TAVREL_VERSION);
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
        "  tavrel info rec.wav                  a cassette recording (WAV, FLAC) read as a tape\n"
        "  tavrel convert rec.wav game.tap      ... and kept as a TAP file (game.tap to a WAV, too)\n"
        "  tavrel play rec.wav                  play a recording to the device\n"
        "\n"
        "tavrel-play, the classic player, takes the port and the tape directly.");

    PlayRequest play;
    CLI::App* play_command = app.add_subcommand(
        "play", "Play a tape to the device, showing where it is; Ctrl-C stops and tells how to resume.");
    play_command->add_option("--port", play.port,
                             "the device's serial port (default: the one likely device port)");
    CLI::Option* from = play_command->add_option(
        "--from", play.from, "start at this file: its number as info lists it, or its name (a unique prefix will do)");
    CLI::Option* offset = play_command->add_option(
        "--offset", play.offset, "start at this byte offset into the TAP file (decimal or 0x hex, 20 or more)");
    from->excludes(offset);
    play_command->add_option("--index", play.index_path,
                             "the tape's files from this index file (default: NAME.idx beside NAME.tap, if there is one)");
    play_command->add_flag("--force", play.force,
                           "play a tape whose header is odd (unknown version or signature) or whose length field disagrees with the data");
    play_command->add_flag("-q,--quiet", play.quiet, "say only how it ended, and errors");
    // A recording's clock: every command that takes a tape takes these.
    const auto recording_options = [](CLI::App* command, std::string* machine, std::string* video) {
        command->add_option("--machine", *machine, "a recording's machine, and so its clock (default c64)")
            ->check(CLI::IsMember({"c64", "vic20", "c16"}));
        command->add_option("--video", *video, "a recording's video standard (default pal)")
            ->check(CLI::IsMember({"pal", "ntsc"}));
    };
    recording_options(play_command, &play.machine, &play.video);
    play_command->add_option("TAPE", play.tape_path, "the TAP file or cassette recording (WAV, FLAC ...)")->required();

    CLI::App* ports_command =
        app.add_subcommand("ports", "List the serial ports, marking those likely to be a Tavrel device.");

    IndexRequest index;
    CLI::App* index_command = app.add_subcommand(
        "index", "Print an index file for tavrel-play -i: one line per file found on the tape.");
    index_command->add_flag("--write", index.write, "write NAME.idx beside each NAME.tap instead");
    index_command->add_option("--merge", index.merge_path,
                              "keep this index's entries as they are and add the files it lacks");
    recording_options(index_command, &index.machine, &index.video);
    index_command->add_option("TAPE", index.tapes, "the TAP files or recordings")->required();
    InfoRequest info;
    CLI::App* info_command = app.add_subcommand(
        "info", "Show a tape's header, its total time and every file on it, numbered from 1.");
    info_command->add_flag("--json", info.json, "print it as JSON, every file with its blocks");
    info_command->add_flag("--blocks", info.blocks, "list every file's blocks under it");
    info_command->add_flag("--wide", info.wide, "lines as long as they need (names in full)");
    recording_options(info_command, &info.machine, &info.video);
    info_command->add_option("TAPE", info.tapes, "the TAP files or recordings")->required();

    ConvertRequest convert;
    CLI::App* convert_command = app.add_subcommand(
        "convert", "Convert a cassette recording to a TAP file (its blocks read under every edge setting), or a TAP file to a WAV of its pulses.");
    recording_options(convert_command, &convert.machine, &convert.video);
    convert_command->add_option("--rate", convert.rate, "the WAV's sample rate (default 44100)")
        ->check(CLI::Range(8000u, 192000u));
    convert_command->add_option("IN", convert.in, "the recording (WAV, FLAC ...) or the TAP file")->required();
    convert_command->add_option("OUT", convert.out, "the TAP file or WAV to write")->required();

    ExtractRequest extract;
    CLI::App* extract_command = app.add_subcommand(
        "extract", "Write every file's data as a .prg (load address, then the bytes), one per load, and list them.");
    recording_options(extract_command, &extract.machine, &extract.video);
    extract_command->add_option("TAPE", extract.tape, "the TAP file or recording")->required();
    extract_command->add_option("DIR", extract.folder, "the folder to write to (made if missing; default: the current one)");

    std::string out_path;
    bool demo = false;
    std::vector<std::string> programs;
    CLI::App* make_command = app.add_subcommand(
        "make", "Write a TAP file holding C64 or VIC-20 programs in the ROM loader's encoding.");
    make_command->add_option("-o", out_path, "the TAP file to write")->required();
    make_command->add_flag("--demo", demo, "write the demo tape (three small programs)");
    std::string machine = "c64";
    std::string video = "pal";
    make_command->add_option("--machine", machine, "the machine whose ROM loader writes the tape (default c64)")
        ->check(CLI::IsMember({"c64", "vic20"}));
    make_command->add_option("--video", video, "the machine's video standard, and so its clock (default pal)")
        ->check(CLI::IsMember({"pal", "ntsc"}));
    make_command->add_option("PROGRAMS", programs,
                             "FILE.prg [NAME] ...: each program file, optionally followed by its name");

    if (argc < 2) {
        fputs(app.help().c_str(), stderr);
        return 1;
    }
    if (argv[1][0] != '-' && app.get_subcommands([&](const CLI::App* command) {
                                 return command->get_name() == argv[1];
                             }).empty()) {
        fprintf(stderr, "tavrel: unknown command %s (see tavrel --help)\n", argv[1]);
        return 1;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? 0 : 1;
    }

    if (*play_command) {
        play.from_given = from->count() > 0;
        return run_play(play);
    }
    if (*ports_command) return run_ports();
    if (*index_command) return run_index_command(index);
    if (*info_command) {
        if (!tapes_readable(info.tapes)) return 1;
        return run_info(info);
    }
    if (*extract_command) return run_extract(extract);
    if (*convert_command) return run_convert(convert);
    std::vector<std::string> make_arguments{"-o", out_path, "--machine", machine, "--video", video};
    if (demo) make_arguments.emplace_back("--demo");
    make_arguments.insert(make_arguments.end(), programs.begin(), programs.end());
    return run_with_arguments(run_make, make_arguments);
}
}  // namespace
