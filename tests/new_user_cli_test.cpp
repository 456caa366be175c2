// The command line as a new user on Linux drives it: absolute paths to songs,
// --each that names the song of every line, strict bend ranges, the song on
// standard input and the null device as output. Each row is a command line
// with its files, and what the run prints, exits with and leaves on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixture/bank_builder.h"
#include "fixture/files.h"
#include "fixture/messages.h"
#include "fixture/midi_bytes.h"
#include "fixture/song_builder.h"

namespace {

using fixture::USAGE;
const std::string& PROGRESS = fixture::ONE_MEASURE_PROGRESS;

// A song with no events: it converts to the opening events and End of track.
std::vector<uint8_t> empty_song() { return fixture::Song{}.bytes(); }

// A song of one measure whose one instrument the bank lacks.
std::vector<uint8_t> vibes_song() {
  fixture::Song song;
  song.voice(0).notes = {{60, 4}};
  song.voice(0).volumes = {{0, 1.0f}};
  song.voice(0).instruments = {{0, "VIBES"}};
  return song.bytes();
}

std::vector<uint8_t> bank_bytes() { return fixture::piano_bank().bytes(); }

// What a song without events converts to.
using fixture::empty_song_file;

std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// "@" in an argument stands for the test's folder, as an absolute path.
std::vector<std::string> with_folder(const std::vector<std::string>& arguments, const std::string& folder) {
  std::vector<std::string> result;
  for (std::string argument : arguments) {
    for (std::size_t at = argument.find('@'); at != std::string::npos; at = argument.find('@', at + folder.size())) {
      argument.replace(at, 1, folder);
    }
    result.push_back(argument);
  }
  return result;
}

// The same in a line of standard error, where "^" stands for the first letter
// of the folder's path, upper-cased: the letter of the DOS option that an
// absolute path in it is read as.
std::string with_folder(const std::string& line, const std::string& folder) {
  std::string result = with_folder(std::vector<std::string>{line}, folder)[0];
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(folder[1])));
  for (std::size_t at = result.find('^'); at != std::string::npos; at = result.find('^', at + 1)) result[at] = letter;
  return result;
}

struct CommandCase {
  const char* label;
  std::function<void(const fixture::TempDir&)> make_files;
  std::vector<std::string> arguments;  // "@" for the folder's absolute path
  std::string output;                  // standard output
  std::string errors;                  // standard error, "@" for the folder
  int status;
  // The folder's entries after the run, with the bytes of the files that
  // matter (ANY for an entry whose bytes are not compared); a name with a
  // "/" is a file in a folder below, which must be there.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
};

void check_case(const CommandCase& c) {
  SCOPED_TRACE(c.label);
  fixture::TempDir dir;
  c.make_files(dir);
  const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), with_folder(c.arguments, dir.path()));
  EXPECT_EQ(run.output, c.output);
  EXPECT_EQ(run.errors, with_folder(c.errors, dir.path()));
  EXPECT_EQ(run.status, c.status);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : c.files) {
    if (name.find('/') == std::string::npos) names.push_back(name);
    if (!bytes.empty()) {
      EXPECT_EQ(fixture::read_file(dir.at(name)), bytes) << name;
    }
  }
  EXPECT_EQ(dir.list(), names);
}

void song_and_bank(const fixture::TempDir& dir) {
  dir.write("tune.rol", empty_song());
  dir.write("STANDARD.BNK", bank_bytes());
}

const std::vector<uint8_t> ANY;  // an entry whose bytes are not compared

// ---------------------------------------------------------------------------
// An argument that begins with "/" and holds another "/": the song when it
// names one, otherwise its DOS reading, told.

TEST(AbsolutePath, IsTheSongWhenItNamesOneAndOtherwiseItsReadingIsTold) {
  {
    // The rows read the first letter of the test's folder as an unknown option.
    const fixture::TempDir probe;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(probe.path()[1])));
    if (std::string("BOPR").find(letter) != std::string::npos) {
      GTEST_SKIP() << "the temporary folder " << probe.path() << " begins with a DOS option's letter";
    }
  }
  const std::string unknown = "tuneweld: warning: @/missing.rol read as /^, an unknown option, ignored; put -- before a path\n";
  const std::vector<CommandCase> cases = {
      {"existing_song", song_and_bank, {"@/tune.rol"}, PROGRESS, "", 0,
       {{"STANDARD.BNK", ANY}, {"tune.mdi", empty_song_file()}, {"tune.rol", ANY}}},
      {"name_in_another_case", song_and_bank, {"@/TUNE.ROL"}, PROGRESS, "", 0,
       {{"STANDARD.BNK", ANY}, {"tune.mdi", empty_song_file()}, {"tune.rol", ANY}}},
      {"name_without_its_extension", song_and_bank, {"@/Tune", "-r", "5"}, PROGRESS, "", 0,
       {{"STANDARD.BNK", ANY}, {"tune.mdi", empty_song_file(5)}, {"tune.rol", ANY}}},
      {"existing_song_with_a_dos_option", song_and_bank, {"@/tune.rol", "/r9"}, PROGRESS, "", 0,
       {{"STANDARD.BNK", ANY}, {"tune.mdi", empty_song_file(9)}, {"tune.rol", ANY}}},
      {"after_a_double_dash", song_and_bank, {"--", "@/tune.rol"}, PROGRESS, "", 0,
       {{"STANDARD.BNK", ANY}, {"tune.mdi", empty_song_file()}, {"tune.rol", ANY}}},
      // The folder's own first letter is read as the option's.
      {"missing_song_alone", song_and_bank, {"@/missing.rol"}, USAGE, unknown, 2,
       {{"STANDARD.BNK", ANY}, {"tune.rol", ANY}}},
      {"missing_song_beside_a_song", song_and_bank, {"@/missing.rol", "tune"}, PROGRESS, unknown, 0,
       {{"STANDARD.BNK", ANY}, {"tune.mdi", empty_song_file()}, {"tune.rol", ANY}}},
      {"missing_song_quiet", song_and_bank, {"-q", "@/missing.rol"}, USAGE, "", 2,
       {{"STANDARD.BNK", ANY}, {"tune.rol", ANY}}},
      {"a_folder_is_no_song",
       [](const fixture::TempDir& dir) {
         song_and_bank(dir);
         dir.make_folder("sub.rol");
       },
       {"@/sub.rol"}, USAGE, "tuneweld: warning: @/sub.rol read as /^, an unknown option, ignored; put -- before a path\n",
       2, {{"STANDARD.BNK", ANY}, {"sub.rol", ANY}, {"tune.rol", ANY}}},
      // /opt/x is read as /O with the value "PT/X": an output in a folder
      // "pt" that is not there.
      {"option_letter_alone", song_and_bank, {"/opt/x"}, USAGE,
       "tuneweld: warning: /opt/x read as /O with the value \"PT/X\"; put -- before a path\n", 2,
       {{"STANDARD.BNK", ANY}, {"tune.rol", ANY}}},
      {"option_letter_with_a_song", song_and_bank, {"/opt/x", "tune"}, fixture::CREATE_MESSAGE,
       "tuneweld: warning: /opt/x read as /O with the value \"PT/X\"; put -- before a path\n"
       "tuneweld: tune.rol: pt/x: could not write (No such file or directory)\n",
       1, {{"STANDARD.BNK", ANY}, {"tune.rol", ANY}}},
      {"bend_range_letter_with_a_song", song_and_bank, {"tune", "/rot/x"}, PROGRESS,
       "tuneweld: warning: /rot/x read as /R with the value \"OT/X\" (a bend range of 0); put -- before a path\n", 0,
       {{"STANDARD.BNK", ANY}, {"tune.mdi", empty_song_file(0)}, {"tune.rol", ANY}}},
      {"bank_letter_with_a_song", song_and_bank, {"tune", "/boot/x.rol"}, fixture::BANK_MESSAGE,
       "tuneweld: warning: /boot/x.rol read as /B with the value \"OOT/X.ROL\"; put -- before a path\n"
       "tuneweld: tune.rol: oot/x.rol: No such file or directory\n",
       1, {{"STANDARD.BNK", ANY}, {"tune.rol", ANY}}},
      // A DOS value that holds a "/" and names no song is told as well;
      // its reading is the same as before.
      {"dos_output_in_a_folder",
       [](const fixture::TempDir& dir) {
         song_and_bank(dir);
         dir.make_folder("sub");
       },
       {"tune", "/Osub/out.mdi"}, PROGRESS,
       "tuneweld: warning: /Osub/out.mdi read as /O with the value \"SUB/OUT.MDI\"; put -- before a path\n", 0,
       {{"STANDARD.BNK", ANY}, {"sub", ANY}, {"sub/out.mdi", empty_song_file()}, {"tune.rol", ANY}}},
      // Without a second "/", the DOS forms draw no warning.
      {"dos_forms_without_a_path", song_and_bank, {"tune", "/r12", "/Bstandard", "/Oout.mdi"}, PROGRESS, "", 0,
       {{"STANDARD.BNK", ANY}, {"out.mdi", empty_song_file(12)}, {"tune.rol", ANY}}},
  };
  for (const CommandCase& c : cases) check_case(c);
}

// ---------------------------------------------------------------------------
// --each: every song's lines after its name, every warning and failure
// detail naming its song, and a file named twice converted once.

TEST(EachNamesItsSongs, GoodFailingMissingLinkedAndCollidingSongs) {
  const std::vector<uint8_t> broken = fixture::cut(empty_song(), 150);
  const auto folder = [&](const fixture::TempDir& dir) {
    dir.write("STANDARD.BNK", bank_bytes());
    dir.write("three.rol", vibes_song());
    dir.write("good.rol", empty_song());
    dir.write("broken.rol", broken);
    dir.write("a.b.rol", empty_song());
    dir.write("a.c.rol", empty_song());  // its output would be a.b.rol's
    ASSERT_EQ(::link(dir.at("three.rol").c_str(), dir.at("hard.rol").c_str()), 0);
    ASSERT_EQ(::symlink("three.rol", dir.at("link.rol").c_str()), 0);
    ASSERT_EQ(::symlink("broken.rol", dir.at("also_broken.rol").c_str()), 0);
  };
  const std::string lacks = "warning: the bank lacks the instrument \"VIBES\": 1 change not written\n";
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs = {
      {"STANDARD.BNK", ANY}, {"a.b.rol", ANY}, {"a.c.rol", ANY}, {"also_broken.rol", ANY}, {"broken.rol", ANY},
      {"good.rol", ANY},     {"hard.rol", ANY}, {"link.rol", ANY}, {"three.rol", ANY}};
  auto with_outputs = [&](std::vector<std::pair<std::string, std::vector<uint8_t>>> outputs) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> all = inputs;
    all.insert(all.end(), outputs.begin(), outputs.end());
    std::sort(all.begin(), all.end());
    return all;
  };
  const std::vector<CommandCase> cases = {
      {"every_kind",
       folder,
       {"--each", "three", "good", "broken", "nosuch", "hard.rol", "link.rol", "a.b.rol", "a.c.rol", "THREE.rol"},
       "three.rol:\n" + PROGRESS + "good.rol:\n" + PROGRESS + "broken.rol:\n" + fixture::READ_MESSAGE +
           "nosuch.ROL:\n" + fixture::SONG_MESSAGE + "a.b.rol:\n" + PROGRESS,
       "tuneweld: three.rol: " + lacks +
           "tuneweld: broken.rol: cut short at byte 150\n"
           "tuneweld: nosuch.ROL: No such file or directory\n"
           "tuneweld: hard.rol: the same file as three.rol, converted once\n"
           "tuneweld: link.rol: the same file as three.rol, converted once\n"
           "tuneweld: a.c.rol: not converted: its output a.mdi is that of a.b.rol\n"
           "tuneweld: three.rol: the same file as three.rol, converted once\n"
           "tuneweld: converted 6 of 9 songs; failed: broken.rol (cut short at byte 150), nosuch.ROL (No such file "
           "or directory), a.c.rol (its output a.mdi is that of a.b.rol)\n",
       1,
       with_outputs({{"a.mdi", empty_song_file()}, {"good.mdi", empty_song_file()}, {"three.mdi", ANY}})},
      // A link to a song that failed fails with it.
      {"link_to_a_failing_song",
       folder,
       {"--each", "good", "broken", "also_broken"},
       "good.rol:\n" + PROGRESS + "broken.rol:\n" + fixture::READ_MESSAGE,
       "tuneweld: broken.rol: cut short at byte 150\n"
       "tuneweld: also_broken.rol: the same file as broken.rol, converted once\n"
       "tuneweld: converted 1 of 3 songs; failed: broken.rol (cut short at byte 150), also_broken.rol (the same "
       "file as broken.rol)\n",
       1,
       with_outputs({{"good.mdi", empty_song_file()}})},
      {"all_converted_with_a_link",
       folder,
       {"--each", "three", "link.rol"},
       "three.rol:\n" + PROGRESS,
       "tuneweld: three.rol: " + lacks +
           "tuneweld: link.rol: the same file as three.rol, converted once\n"
           "tuneweld: converted 2 of 2 songs\n",
       0,
       with_outputs({{"three.mdi", ANY}})},
      // Quiet: no names, no progress, no warnings; a failure is still told.
      {"quiet",
       folder,
       {"--each", "-q", "three", "hard.rol", "broken"},
       fixture::READ_MESSAGE,
       "tuneweld: broken.rol: cut short at byte 150\n"
       "tuneweld: converted 2 of 3 songs; failed: broken.rol (cut short at byte 150)\n",
       1,
       with_outputs({{"three.mdi", ANY}})},
      // One conversion names its song too.
      {"one_song_without_each", folder, {"three"}, PROGRESS, "tuneweld: three.rol: " + lacks, 0,
       with_outputs({{"three.mdi", ANY}})},
  };
  for (const CommandCase& c : cases) check_case(c);
}

// ---------------------------------------------------------------------------
// The bend range of the "-" forms: a decimal whole number from 0 to 127;
// anything else is refused before any file is opened.

TEST(StrictBendRange, RefusesAnythingButAWholeNumberUpTo127) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"-r", "abc"}, "option '-r' takes a whole number from 0 to 127, not \"abc\""},
      {{"-r", "-1"}, "option '-r' takes a whole number from 0 to 127, not \"-1\""},
      {{"-r12x"}, "option '-r' takes a whole number from 0 to 127, not \"12x\""},
      {{"--bend-range", "99999999999"}, "option '--bend-range' takes a whole number from 0 to 127, not \"99999999999\""},
      {{"--bend-range=128"}, "option '--bend-range' takes a whole number from 0 to 127, not \"128\""},
      {{"--bend-range="}, "option '--bend-range' takes a whole number from 0 to 127, not \"\""},
      {{"--bend=+5"}, "option '--bend' takes a whole number from 0 to 127, not \"+5\""},
  };
  for (const auto& [options, line] : refused) {
    // Neither bank nor song is there: a run that opened anything would say so.
    std::vector<std::string> arguments = {"nosuch"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    check_case({line.c_str(), [](const fixture::TempDir&) {}, arguments, "", "tuneweld: " + line + "\n", 2, {}});
  }
  const std::vector<std::pair<std::vector<std::string>, uint8_t>> accepted = {
      {{"-r", "127"}, 127}, {{"-r0"}, 0}, {{"--bend-range=064"}, 64},
      // The DOS form keeps its own number rules: digits up to the first other
      // character, the low 16 bits kept.
      {{"/r12x"}, 12},      {{"/R70000"}, 4464 & 0xFF},
  };
  for (const auto& [options, range] : accepted) {
    std::vector<std::string> arguments = {"tune"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    check_case({options[0].c_str(), song_and_bank, arguments, PROGRESS, "", 0,
                {{"STANDARD.BNK", ANY}, {"tune.mdi", empty_song_file(range)}, {"tune.rol", ANY}}});
  }
}

// ---------------------------------------------------------------------------
// The song "-": standard input, copied before it is read.

// Runs the program in `folder` through the shell, so that standard input is
// whatever `shell_input` makes it ("cat F |" for a pipe, "< F" after the
// command for a file).
fixture::ProgramRun run_with_input(const std::string& folder, const std::string& before, const std::string& after,
                                   const std::vector<std::string>& arguments) {
  std::string script = before + " \"$0\" \"$@\" " + after;
  std::vector<std::string> command = {"/bin/sh", "-c", script, TUNEWELD_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return fixture::run_program(folder, command);
}

// A song of many events, larger than one block of the copy.
std::vector<uint8_t> long_song() {
  fixture::Song song;
  for (int i = 0; i < 30000; ++i) song.voice(i % 9).notes.push_back({static_cast<int16_t>(40 + i % 40), 2});
  for (int v = 0; v < 9; ++v) song.voice(v).volumes = {{0, 1.0f}};
  return song.bytes();
}

TEST(StandardInputSong, FromAPipeOrAFileWithAndWithoutAnOutputName) {
  // What standard output holds: the MIDI file, the progress of converting
  // the same song from a file, or the text given.
  enum class Shows { MidiFile, Progress, Text };
  struct InputCase {
    const char* label;
    std::vector<uint8_t> song;
    std::vector<std::string> arguments;
    std::vector<std::string> same_as;  // the options of the same conversion from a file
    Shows shows;
    std::string output;  // for Shows::Text
    std::string errors;
    int status;
    std::vector<std::string> written;  // the files written beside the song and the bank
  };
  const std::vector<InputCase> cases = {
      {"to_standard_output", empty_song(), {"-"}, {}, Shows::MidiFile, "", "", 0, {}},
      {"to_standard_output_named", empty_song(), {"-", "-o", "-"}, {}, Shows::MidiFile, "", "", 0, {}},
      {"to_a_file", empty_song(), {"-", "--output", "out.mid"}, {}, Shows::Progress, "", "", 0, {"out.mid"}},
      {"to_a_dos_output", empty_song(), {"-", "/oOut.mid"}, {}, Shows::Progress, "", "", 0, {"Out.mid"}},
      {"with_a_bend_range", empty_song(), {"-r", "3", "-"}, {"-r", "3"}, Shows::MidiFile, "", "", 0, {}},
      {"larger_than_a_block", long_song(), {"-", "-o", "long.mid"}, {}, Shows::Progress, "", "", 0, {"long.mid"}},
      // Its name in messages is "-"; the texts go to standard error, with
      // the MIDI file on standard output.
      {"with_a_warning", vibes_song(), {"-"}, {}, Shows::MidiFile, "",
       "tuneweld: -: warning: the bank lacks the instrument \"VIBES\": 1 change not written\n", 0, {}},
      {"cut_short", fixture::cut(empty_song(), 150), {"-"}, {}, Shows::Text, "",
       fixture::READ_MESSAGE + "tuneweld: -: cut short at byte 150\n", 1, {}},
      {"cut_short_into_a_file", fixture::cut(empty_song(), 150), {"-", "-o", "out.mid"}, {}, Shows::Text,
       fixture::READ_MESSAGE, "tuneweld: -: cut short at byte 150\n", 1, {}},
      {"bank_missing", empty_song(), {"-", "/bnone"}, {}, Shows::Text, "",
       fixture::BANK_MESSAGE + "tuneweld: -: none.BNK: No such file or directory\n", 1, {}},
      {"with_other_songs_of_each", empty_song(), {"--each", "-", "song"}, {}, Shows::Text, "",
       "tuneweld: the song - (standard input) is converted alone, not with the other songs of --each\n", 2, {}},
  };
  for (const InputCase& c : cases) {
    // The same song converted from a file, for its bytes and its progress.
    fixture::TempDir reference;
    reference.write("song.rol", c.song);
    reference.write("STANDARD.BNK", bank_bytes());
    std::vector<std::string> reference_arguments = {"song"};
    reference_arguments.insert(reference_arguments.end(), c.same_as.begin(), c.same_as.end());
    const fixture::ProgramRun from_file = fixture::run_tuneweld(reference.path(), reference_arguments);
    const std::vector<uint8_t> expected = fixture::read_file(reference.at("song.mdi"));
    if (c.status == 0) {
      ASSERT_FALSE(expected.empty()) << c.label;
    }

    for (const bool pipe : {true, false}) {
      SCOPED_TRACE(std::string(c.label) + (pipe ? " from a pipe" : " from a file"));
      fixture::TempDir dir;
      dir.write("given.rol", c.song);
      dir.write("STANDARD.BNK", bank_bytes());
      const fixture::ProgramRun run = pipe ? run_with_input(dir.path(), "cat given.rol |", "", c.arguments)
                                           : run_with_input(dir.path(), "exec", "< given.rol", c.arguments);
      switch (c.shows) {
        case Shows::MidiFile:
          EXPECT_EQ(run.output, text(expected));
          break;
        case Shows::Progress:
          EXPECT_EQ(run.output, from_file.output);
          break;
        case Shows::Text:
          EXPECT_EQ(run.output, c.output);
          break;
      }
      EXPECT_EQ(run.errors, c.errors);
      EXPECT_EQ(run.status, c.status);
      std::vector<std::string> files = {"STANDARD.BNK", "given.rol"};
      files.insert(files.end(), c.written.begin(), c.written.end());
      std::sort(files.begin(), files.end());
      EXPECT_EQ(dir.list(), files);
      for (const std::string& written : c.written) EXPECT_EQ(dir.read(written), expected) << written;
    }
  }
}

// A picture of the song from standard input needs a name of its own, and
// then is the run's one output: no MIDI file goes to standard output.
TEST(StandardInputSong, PictureOrAudioNamedAfterItIsRefusedAndANamedPictureIsTheOneOutput) {
  const std::string refusal =
      "tuneweld: the song - (standard input) has no name to name its audio or picture after; give --render or "
      "--picture a file name\n";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-", "--picture", ".svg"}, std::vector<std::string>{"-", "--render", ".wav"}}) {
    SCOPED_TRACE(arguments.back());
    fixture::TempDir dir;
    dir.write("given.rol", empty_song());
    dir.write("STANDARD.BNK", bank_bytes());
    const fixture::ProgramRun run = run_with_input(dir.path(), "exec", "< given.rol", arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, refusal);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"STANDARD.BNK", "given.rol"}));
  }
  fixture::TempDir dir;
  dir.write("given.rol", empty_song());
  dir.write("STANDARD.BNK", bank_bytes());
  const fixture::ProgramRun run =
      run_with_input(dir.path(), "exec", "< given.rol", {"-", "-q", "--picture", "roll.svg"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"STANDARD.BNK", "given.rol", "roll.svg"}));
  const std::vector<uint8_t> svg = dir.read("roll.svg");
  EXPECT_EQ(text(std::vector<uint8_t>(svg.begin(), svg.begin() + 5)), "<?xml");
}

TEST(StandardInputSong, SummaryNamesStandardInput) {
  fixture::TempDir dir;
  dir.write("given.rol", empty_song());
  dir.write("STANDARD.BNK", bank_bytes());
  const fixture::ProgramRun run = run_with_input(dir.path(), "exec", "< given.rol", {"--info", "-"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.rfind("(standard input)\n", 0), 0u) << run.output;
  EXPECT_EQ(run.errors, "");
}

// A terminal on standard input is refused before anything is opened: a
// pseudo-terminal of the test's own stands for it.
TEST(StandardInputSong, TerminalIsRefused) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal: " << std::strerror(errno);
  }
  const std::string terminal = ::ptsname(master);
  fixture::TempDir dir;
  dir.write("STANDARD.BNK", bank_bytes());
  fixture::TempDir capture;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int in = ::open(terminal.c_str(), O_RDONLY | O_NOCTTY);
    const int out = ::open(capture.at("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(capture.at("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execl(TUNEWELD_BINARY, TUNEWELD_BINARY, "-", "-o", "out.mid", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int wait_status = 0;
  ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
  ::close(master);
  ASSERT_TRUE(WIFEXITED(wait_status));
  EXPECT_EQ(WEXITSTATUS(wait_status), 2);
  EXPECT_EQ(fixture::read_text(capture.at("out")), "");
  EXPECT_EQ(fixture::read_text(capture.at("err")),
            "tuneweld: standard input is a terminal; the song - is read from it (redirect it from a file or a pipe, "
            "or name the song's file)\n");
  EXPECT_EQ(dir.list(), std::vector<std::string>{"STANDARD.BNK"});
}

// ---------------------------------------------------------------------------
// The null device as output, whatever its name: written to directly, with
// nothing made, renamed or replaced. Every other device stays refused.

TEST(NullDeviceOutput, IsWrittenToDirectlyWhateverItsName) {
  struct NullCase {
    const char* label;
    std::vector<std::string> arguments;
    std::string errors;
    bool own_device;  // the run needs the test's own null device, made with mknod
  };
  const std::vector<NullCase> cases = {
      {"dev_null", {"tune", "-o", "/dev/null"}, "", false},
      {"dev_null_in_dos_form", {"tune", "/O/dev/null"},
       "tuneweld: warning: /O/dev/null read as /O with the value \"/DEV/NULL\"; put -- before a path\n", false},
      {"link_to_dev_null", {"tune", "--output=to_null"}, "", false},
      {"own_null_device", {"tune", "-o", "nul"}, "", true},
      {"own_null_device_of_the_song_from_standard_input", {"-", "-o", "nul"}, "", true},
  };
  for (const NullCase& c : cases) {
    SCOPED_TRACE(c.label);
    fixture::TempDir dir;
    song_and_bank(dir);
    ASSERT_EQ(::symlink("/dev/null", dir.at("to_null").c_str()), 0);
    if (c.own_device) {
      if (::mknod(dir.at("nul").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
        GTEST_SKIP() << "mknod is not permitted here: " << std::strerror(errno);
      }
      // A folder mounted without devices makes the node but will not open it.
      const int opened = ::open(dir.at("nul").c_str(), O_WRONLY);
      if (opened < 0) GTEST_SKIP() << "the folder's devices cannot be opened: " << std::strerror(errno);
      ::close(opened);
    }
    const fixture::Tree before = fixture::tree(dir);
    const fixture::ProgramRun run = run_with_input(dir.path(), "exec", "< tune.rol", c.arguments);
    EXPECT_EQ(run.output, PROGRESS);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(fixture::tree(dir), before);
    struct stat info;
    if (c.own_device) {
      ASSERT_EQ(::stat(dir.at("nul").c_str(), &info), 0);
      EXPECT_TRUE(S_ISCHR(info.st_mode) && major(info.st_rdev) == 1 && minor(info.st_rdev) == 3);
    }
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
  }
}

TEST(NullDeviceOutput, OtherDevicesStayRefused) {
  const std::vector<CommandCase> cases = {
      {"dev_zero", song_and_bank, {"tune", "-o", "/dev/zero"}, fixture::CREATE_MESSAGE,
       "tuneweld: tune.rol: /dev/zero: could not write (not a plain file)\n", 1,
       {{"STANDARD.BNK", ANY}, {"tune.rol", ANY}}},
      {"link_to_dev_zero",
       [](const fixture::TempDir& dir) {
         song_and_bank(dir);
         ASSERT_EQ(::symlink("/dev/zero", dir.at("to_zero").c_str()), 0);
       },
       {"tune", "-o", "to_zero"}, fixture::CREATE_MESSAGE,
       "tuneweld: tune.rol: to_zero: could not write (not a plain file)\n", 1,
       {{"STANDARD.BNK", ANY}, {"to_zero", ANY}, {"tune.rol", ANY}}},
  };
  for (const CommandCase& c : cases) check_case(c);
}

}  // namespace
