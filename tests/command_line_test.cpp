// The command line: options, file names and how the names are completed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/file_names.h"
#include "fixture/messages.h"
#include "platform/console.h"

namespace {

using tuneweld::CommandLineAction;

const char* action_name(CommandLineAction action) {
  switch (action) {
    case CommandLineAction::Convert:
      return "Convert";
    case CommandLineAction::Usage:
      return "Usage";
    case CommandLineAction::MissingFileName:
      return "MissingFileName";
    case CommandLineAction::Help:
      return "Help";
    case CommandLineAction::Version:
      return "Version";
    case CommandLineAction::GmPrograms:
      return "GmPrograms";
    case CommandLineAction::Invalid:
      return "Invalid";
  }
  return "?";
}

// One command line and what the run makes of it: the song, the bank and the
// output after completion (the output as the command line names it, before
// it is looked for on disk), the trace flag and the pitch-bend range.
struct LineCase {
  std::vector<std::string> arguments;
  CommandLineAction action;
  std::string song;
  std::string bank;
  std::string output;
  std::optional<std::string> output_as_typed;
  uint8_t verbose;
  int16_t range;
};

std::string show(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& a : arguments) text += "[" + a + "] ";
  return text;
}

constexpr CommandLineAction Convert = CommandLineAction::Convert;
const std::string STANDARD = "STANDARD.BNK";

TEST(CommandLine, ExamplesTable) {
  const std::vector<LineCase> cases = {
      {{"song"}, Convert, "SONG.ROL", STANDARD, "SONG.MDI", {}, 0, 1},
      {{"Song"}, Convert, "SONG.ROL", STANDARD, "SONG.MDI", {}, 0, 1},
      // Lower-case option letters act like their capitals.
      {{"song", "/bmine", "/oout.mid", "/p", "/r12"}, Convert, "SONG.ROL", "MINE.BNK", "OUT.MID", "out.mid", 1, 12},
      {{"SONG", "/BMINE", "/OOUT.MID", "/P", "/R12"}, Convert, "SONG.ROL", "MINE.BNK", "OUT.MID", "OUT.MID", 1, 12},
      // "/bank" is the option B with the value "ANK".
      {{"/bank", "song"}, Convert, "SONG.ROL", "ANK.BNK", "SONG.MDI", {}, 0, 1},
      // "/b" alone sets an empty bank name; "mine" and "song" are file names.
      {{"/b", "mine", "song"}, Convert, "SONG.ROL", ".BNK", "SONG.MDI", {}, 0, 1},
      {{"a", "b"}, Convert, "B.ROL", STANDARD, "B.MDI", {}, 0, 1},
      // The pitch-bend range: blanks and tabs, a sign, digits up to the first
      // other character, 32-bit accumulation, the low 16 bits kept.
      {{"s", "/r"}, Convert, "S.ROL", STANDARD, "S.MDI", {}, 0, 0},
      {{"s", "/r-2"}, Convert, "S.ROL", STANDARD, "S.MDI", {}, 0, -2},
      {{"s", "/r+5"}, Convert, "S.ROL", STANDARD, "S.MDI", {}, 0, 5},
      {{"s", "/r7x"}, Convert, "S.ROL", STANDARD, "S.MDI", {}, 0, 7},
      {{"s", "/r70000"}, Convert, "S.ROL", STANDARD, "S.MDI", {}, 0, 4464},
      {{"s", "/r-70000"}, Convert, "S.ROL", STANDARD, "S.MDI", {}, 0, -4464},
      {{"s", "/r32768"}, Convert, "S.ROL", STANDARD, "S.MDI", {}, 0, -32768},
      {{"s", "/r99999999999"}, Convert, "S.ROL", STANDARD, "S.MDI", {}, 0, -6145},
      {{"s", "/r \t 3"}, Convert, "S.ROL", STANDARD, "S.MDI", {}, 0, 3},
      {{"s", "/r+-3"}, Convert, "S.ROL", STANDARD, "S.MDI", {}, 0, 0},
      {{"s", "/rx7"}, Convert, "S.ROL", STANDARD, "S.MDI", {}, 0, 0},
      // A later option of the same letter replaces the earlier one.
      {{"s", "/r3", "/r5", "/bone", "/btwo", "/oa", "/ob"}, Convert, "S.ROL", "TWO.BNK", "B", "b", 0, 5},
      // Unknown options and a lone "/" are ignored; "/p" ignores its value.
      {{"/x", "song", "/", "/pxyz"}, Convert, "SONG.ROL", STANDARD, "SONG.MDI", {}, 1, 1},
      // A name with a "." gets no extension; the first "." of the file name
      // starts what the output replaces.
      {{"my.song"}, Convert, "MY.SONG", STANDARD, "MY.MDI", {}, 0, 1},
      {{"a.b.rol"}, Convert, "A.B.ROL", STANDARD, "A.MDI", {}, 0, 1},
      // Only the file name counts, never a "." in a folder's name.
      {{"music.old/tune"}, Convert, "MUSIC.OLD/TUNE.ROL", STANDARD, "MUSIC.OLD/TUNE.MDI", {}, 0, 1},
      {{"./song"}, Convert, "./SONG.ROL", STANDARD, "./SONG.MDI", {}, 0, 1},
      {{"../a/tune.rol"}, Convert, "../A/TUNE.ROL", STANDARD, "../A/TUNE.MDI", {}, 0, 1},
      {{"s", "/bsets.old/mine"}, Convert, "S.ROL", "SETS.OLD/MINE.BNK", "S.MDI", {}, 0, 1},
      // The output named by /O is used as it stands, with nothing appended.
      {{"song", "/oresult"}, Convert, "SONG.ROL", STANDARD, "RESULT", "result", 0, 1},
      {{"song", "/oMy Out.Mid"}, Convert, "SONG.ROL", STANDARD, "MY OUT.MID", "My Out.Mid", 0, 1},
      {{"song", "/bmy.set"}, Convert, "SONG.ROL", "MY.SET", "SONG.MDI", {}, 0, 1},
      // Only ASCII letters are upper-cased.
      {{"\xE9t\xE9"}, Convert, "\xE9T\xE9.ROL", STANDARD, "\xE9T\xE9.MDI", {}, 0, 1},
      // After "--" every argument is a file name, one that begins with "/" too.
      {{"--", "/abs/path/song.rol"}, Convert, "/ABS/PATH/SONG.ROL", STANDARD, "/ABS/PATH/SONG.MDI", {}, 0, 1},
      {{"/p", "--", "/r5", "x"}, Convert, "X.ROL", STANDARD, "X.MDI", {}, 1, 1},
      {{"--", "--help"}, Convert, "--HELP.ROL", STANDARD, "--HELP.MDI", {}, 0, 1},
      {{"--", "--"}, Convert, "--.ROL", STANDARD, "--.MDI", {}, 0, 1},
      {{"--help"}, CommandLineAction::Help},
      {{"song", "/p", "--help"}, CommandLineAction::Help},
      {{"--version"}, CommandLineAction::Version},
      {{"--version", "song"}, CommandLineAction::Version},
      {{"--gm-programs"}, CommandLineAction::GmPrograms},
      {{"song", "--gm", "--gm-programs", "/bx"}, CommandLineAction::GmPrograms},
      // Options but no file name, and nothing at all.
      {{"/p"}, CommandLineAction::MissingFileName},
      {{"/bank"}, CommandLineAction::MissingFileName},
      {{"/bmine", "/r3", "/oout"}, CommandLineAction::MissingFileName},
      {{"--"}, CommandLineAction::MissingFileName},
      {{}, CommandLineAction::Usage},
  };

  for (const LineCase& c : cases) {
    SCOPED_TRACE(show(c.arguments));
    const tuneweld::CommandLine line = tuneweld::read_command_line(c.arguments);
    ASSERT_EQ(action_name(line.action), std::string(action_name(c.action)));
    const tuneweld::RunSettings& s = line.settings;
    if (c.action != Convert) {
      if (c.action != CommandLineAction::MissingFileName) continue;
      EXPECT_FALSE(s.file_name.has_value());
      continue;
    }
    ASSERT_TRUE(s.file_name.has_value());
    const std::string song = tuneweld::complete_name(*s.file_name, ".ROL");
    EXPECT_EQ(song, c.song);
    EXPECT_EQ(tuneweld::complete_name(s.bank_file_name.value_or("STANDARD.BNK"), ".BNK"), c.bank);
    EXPECT_EQ(s.output_file_name.value_or(tuneweld::derive_output_name(song)), c.output);
    EXPECT_EQ(line.output_file_name_as_typed, c.output_as_typed);
    EXPECT_EQ(s.verbose, c.verbose);
    EXPECT_EQ(s.pitch_bend_range, c.range);
  }
}

// The output name follows the song as it was found on disk: the extension
// replaced by "mdi" when the song's is all lower case, by "MDI" otherwise.
TEST(FileNames, DerivedOutputFollowsTheSpellingOfTheSong) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"song.rol", "song.mdi"},
      {"SONG.ROL", "SONG.MDI"},
      {"Song.Rol", "Song.MDI"},
      {"song.ROL", "song.MDI"},
      {"a.b.rol", "a.mdi"},
      {"music.old/tune.rol", "music.old/tune.mdi"},
      {"Music/SONG.ROL", "Music/SONG.MDI"},
      {"../a/tune.rol", "../a/tune.mdi"},
      {"/abs/x.y/t.r2", "/abs/x.y/t.mdi"},
      {"song.", "song.MDI"},
  };
  for (const auto& [song, output] : cases) EXPECT_EQ(tuneweld::derive_output_name(song), output) << song;
}

// The options that begin with "-": read as typed, values after a blank,
// after "=" or attached, flags bundled, long names abbreviated. Each row is a
// command line and the settings it gives; "" for a name that stays absent.
TEST(CommandLine, DashOptionsTable) {
  struct DashCase {
    std::vector<std::string> arguments;
    std::vector<std::string> songs;  // as upper-cased
    std::string bank;
    std::string output;
    uint8_t verbose;
    int16_t range;
    std::string flags;  // q(uiet) i(nfo) j(son) e(ach) s(tandard output) y (sync)
  };
  const std::vector<DashCase> cases = {
      {{"song", "--bank", "Mine.bnk", "--output", "Out.mid"}, {"SONG"}, "Mine.bnk", "Out.mid", 0, 1, ""},
      {{"--bank=Mine", "--output=o.mid", "song"}, {"SONG"}, "Mine", "o.mid", 0, 1, ""},
      {{"-b", "mine", "-o", "x.mid", "song"}, {"SONG"}, "mine", "x.mid", 0, 1, ""},
      {{"-bmine", "-ox.mid", "song"}, {"SONG"}, "mine", "x.mid", 0, 1, ""},
      // A value is always the option's, also one that begins with "/" or "-".
      {{"--bank", "/usr/share/x.bnk", "song"}, {"SONG"}, "/usr/share/x.bnk", "", 0, 1, ""},
      {{"-o", "-", "song"}, {"SONG"}, "", "-", 0, 1, "s"},
      {{"-o", "--each", "song"}, {"SONG"}, "", "--each", 0, 1, ""},
      {{"--output", "-", "/oplain", "song"}, {"SONG"}, "", "PLAIN", 0, 1, ""},
      {{"song", "-v", "-r", "12"}, {"SONG"}, "", "", 1, 12, ""},
      {{"song", "--bend-range=127"}, {"SONG"}, "", "", 0, 127, ""},
      {{"song", "-r0"}, {"SONG"}, "", "", 0, 0, ""},
      {{"song", "-r", "007"}, {"SONG"}, "", "", 0, 7, ""},
      {{"song", "--verbose", "--bend", "3"}, {"SONG"}, "", "", 1, 3, ""},
      {{"song", "-vq"}, {"SONG"}, "", "", 1, 1, "q"},
      {{"song", "-qvr5"}, {"SONG"}, "", "", 1, 5, "q"},
      {{"song", "--qu", "--inf", "--js", "--ea"}, {"SONG"}, "", "", 0, 1, "qije"},
      {{"song", "--sync", "--each"}, {"SONG"}, "", "", 0, 1, "ey"},
      {{"--sy", "-o", "-", "song"}, {"SONG"}, "", "-", 0, 1, "sy"},
      // DOS options and "-" options side by side, the later one winning.
      {{"song", "/bone", "--bank", "two", "/r3", "-r", "4"}, {"SONG"}, "two", "", 0, 4, ""},
      {{"song", "--bank", "two", "/bone"}, {"SONG"}, "ONE", "", 0, 1, ""},
      // Several songs, in order; "-" alone is a song name, and every
      // argument after "--".
      {{"a", "b", "--each"}, {"A", "B"}, "", "", 0, 1, "e"},
      {{"-", "a"}, {"-", "A"}, "", "", 0, 1, ""},
      {{"a", "--", "-v", "/p", "--bogus"}, {"A", "-V", "/P", "--BOGUS"}, "", "", 0, 1, ""},
      {{"./-name"}, {"./-NAME"}, "", "", 0, 1, ""},
  };
  for (const DashCase& c : cases) {
    SCOPED_TRACE(show(c.arguments));
    const tuneweld::CommandLine line = tuneweld::read_command_line(c.arguments);
    ASSERT_EQ(action_name(line.action), std::string("Convert")) << line.error;
    std::vector<std::string> songs;
    for (const tuneweld::SongName& song : line.songs) songs.push_back(song.name);
    EXPECT_EQ(songs, c.songs);
    EXPECT_EQ(line.settings.file_name, c.songs.back());
    const tuneweld::RunSettings& s = line.settings;
    EXPECT_EQ(s.bank_file_name.value_or(""), c.bank);
    EXPECT_EQ(s.output_file_name.value_or(""), c.output);
    EXPECT_EQ(s.verbose, c.verbose);
    EXPECT_EQ(s.pitch_bend_range, c.range);
    std::string flags;
    if (s.quiet) flags += 'q';
    if (s.info) flags += 'i';
    if (s.json) flags += 'j';
    if (s.each) flags += 'e';
    if (s.output_to_standard_output) flags += 's';
    if (s.sync) flags += 'y';
    EXPECT_EQ(flags, c.flags);
  }
}

// An unknown option, or one without its value, is refused with one line
// that names it; --help and --version end the reading where they stand.
TEST(CommandLine, RefusedDashOptionsTable) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--bogus", "song"}, "unknown option '--bogus'; see tuneweld --help"},
      {{"song", "-x"}, "unknown option '-x'; see tuneweld --help"},
      {{"song", "-vx"}, "unknown option '-x'; see tuneweld --help"},
      {{"song", "--b", "x"}, "option '--b' is ambiguous (--bank, --bend-range); see tuneweld --help"},
      {{"song", "--verbose=2"}, "option '--verbose' takes no value; see tuneweld --help"},
      {{"song", "--bank"}, "option '--bank' needs a value; see tuneweld --help"},
      {{"song", "--out"}, "option '--out' needs a value; see tuneweld --help"},
      {{"song", "-o"}, "option '-o' needs a value; see tuneweld --help"},
      {{"song", "-vr"}, "option '-r' needs a value; see tuneweld --help"},
      // The bend range of the "-" forms: decimal digits alone, up to 127.
      {{"song", "--bend-range=70000"}, "option '--bend-range' takes a whole number from 0 to 127, not \"70000\""},
      {{"song", "-r-2"}, "option '-r' takes a whole number from 0 to 127, not \"-2\""},
      {{"song", "-qvr+5"}, "option '-r' takes a whole number from 0 to 127, not \"+5\""},
      {{"song", "--bend", " 5"}, "option '--bend' takes a whole number from 0 to 127, not \" 5\""},
      {{"song", "-r", "128"}, "option '-r' takes a whole number from 0 to 127, not \"128\""},
      // The reading stops at the first refusal, before a later --help.
      {{"--bogus", "--help"}, "unknown option '--bogus'; see tuneweld --help"},
  };
  for (const auto& [arguments, error] : cases) {
    SCOPED_TRACE(show(arguments));
    const tuneweld::CommandLine line = tuneweld::read_command_line(arguments);
    EXPECT_EQ(action_name(line.action), std::string("Invalid"));
    EXPECT_EQ(line.error, error);
  }
  EXPECT_EQ(tuneweld::read_command_line({"-h"}).action, CommandLineAction::Help);
  EXPECT_EQ(tuneweld::read_command_line({"song", "--he", "--bogus"}).action, CommandLineAction::Help);
  EXPECT_EQ(tuneweld::read_command_line({"-V", "song"}).action, CommandLineAction::Version);
  EXPECT_EQ(tuneweld::read_command_line({"--vers"}).action, CommandLineAction::Version);
}

// The DOS forms that misled people are read as before, with a warning.
TEST(CommandLine, WarningsOnMisleadingDosForms) {
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"/B", "examples/example"},
       {"/B has an empty value; the value follows the letter: /Bname, or --bank name"}},
      {{"song", "/r", "12"},
       {"/R has an empty value; the value follows the letter: /Rn, or --bend-range n",
        "only the last song named is converted (12); ignored: song; --each converts every one"}},
      {{"song", "/o", "x"},
       {"/O has an empty value; the value follows the letter: /Oname, or --output name",
        "only the last song named is converted (x); ignored: song; --each converts every one"}},
      // Last on the line, an empty value misleads nobody.
      {{"song", "/b"}, {}},
      // With no song to find, an argument with a second "/" keeps its DOS
      // reading, and the reading is told; "/x" holds no path.
      {{"/home/me/tune.rol", "song"}, {"/home/me/tune.rol read as /H, an unknown option, ignored; put -- before a path"}},
      {{"song", "/bsets/mine", "/x"}, {"/bsets/mine read as /B with the value \"SETS/MINE\"; put -- before a path"}},
      {{"song", "/rot/x"}, {"/rot/x read as /R with the value \"OT/X\" (a bend range of 0); put -- before a path"}},
      {{"song", "/p/x"}, {"/p/x read as /P; put -- before a path"}},
      {{"a", "B", "c"}, {"only the last song named is converted (c); ignored: a, B; --each converts every one"}},
      {{"a", "b", "--each"}, {}},
  };
  for (const auto& [arguments, warnings] : cases) {
    SCOPED_TRACE(show(arguments));
    const tuneweld::CommandLine line = tuneweld::read_command_line(arguments);
    EXPECT_EQ(line.warnings, warnings);
  }
  // The reading itself is the one without warnings.
  const tuneweld::CommandLine line = tuneweld::read_command_line({"/B", "examples/example"});
  EXPECT_EQ(line.settings.bank_file_name, "");
  EXPECT_EQ(line.settings.file_name, "EXAMPLES/EXAMPLE");
}

// An argument that begins with "/" and holds another "/" is asked about, as
// typed and upper-cased: the song when it names one, else a DOS option whose
// reading is told. Every other DOS form is never asked about.
TEST(CommandLine, ArgumentsThatLookLikePathsAreSongsWhenTheyNameOne) {
  std::vector<std::string> asked;
  const tuneweld::SongCheck names_a_song = [&asked](const tuneweld::SongName& song) {
    asked.push_back(song.typed + " " + song.name);
    return song.name == "/OPT/SONGS/TUNE.ROL";
  };
  const tuneweld::CommandLine line = tuneweld::read_command_line(
      {"/p", "/R12", "/Bmine", "/opt/songs/tune.rol", "/bsets/mine", "/x", "/"}, names_a_song);
  EXPECT_EQ(asked, (std::vector<std::string>{"/opt/songs/tune.rol /OPT/SONGS/TUNE.ROL", "/bsets/mine /BSETS/MINE"}));
  ASSERT_EQ(action_name(line.action), std::string("Convert"));
  ASSERT_EQ(line.songs.size(), 1u);
  EXPECT_EQ(line.songs[0].name, "/OPT/SONGS/TUNE.ROL");
  EXPECT_EQ(line.songs[0].typed, "/opt/songs/tune.rol");
  EXPECT_EQ(line.settings.bank_file_name, "SETS/MINE");
  EXPECT_EQ(line.settings.verbose, 1);
  EXPECT_EQ(line.settings.pitch_bend_range, 12);
  const std::vector<std::string> reading = {"/bsets/mine read as /B with the value \"SETS/MINE\"; put -- before a path"};
  EXPECT_EQ(line.warnings, reading);
  EXPECT_EQ(line.path_readings, reading);

  // With no song found, the line names none, and the readings are kept for
  // the usage text.
  const tuneweld::CommandLine none = tuneweld::read_command_line({"/opt/x", "/p"}, names_a_song);
  EXPECT_EQ(none.action, CommandLineAction::MissingFileName);
  EXPECT_EQ(none.settings.output_file_name, "PT/X");
  EXPECT_EQ(none.path_readings,
            std::vector<std::string>{"/opt/x read as /O with the value \"PT/X\"; put -- before a path"});
}

TEST(CommandLine, UsageIsExactlyThreeLines) {
  std::string printed;
  platform::Console console(&printed);
  tuneweld::print_usage(console);
  EXPECT_EQ(printed, fixture::USAGE);
}

}  // namespace
