// Whole runs of the program in a private folder: the messages and exit
// statuses of failed runs, what a run leaves on disk, and how the names of the
// command line are found on a file system that tells upper from lower case.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/failure.h"
#include "driver/run.h"
#include "fixture/bank_builder.h"
#include "fixture/files.h"
#include "fixture/messages.h"
#include "fixture/midi_bytes.h"
#include "fixture/song_builder.h"
#include "platform/console.h"

namespace {

namespace fs = std::filesystem;

using fixture::USAGE;
// A reference, so the text stays in one place. Cases put it in front of a failure message when the
// run had already begun converting, as in PROGRESS + READ_MESSAGE.
const std::string& PROGRESS = fixture::ONE_MEASURE_PROGRESS;

// A song with no events at all: it converts to the header chunk, the track
// header, the mode and pitch-bend-range events and End of track.
std::vector<uint8_t> song_bytes() { return fixture::Song{}.bytes(); }

std::vector<uint8_t> bank_bytes() { return fixture::piano_bank().bytes(); }

// What a song without events converts to.
using fixture::empty_song_file;

// Ten bytes that are no MIDI file, so an output that was replaced, emptied or cut shows up as a
// difference when the folders are compared.
const std::vector<uint8_t> OLD_OUTPUT = {'o', 'l', 'd', ' ', 'o', 'u', 't', 'p', 'u', 't'};

// ---------------------------------------------------------------------------
// Failed runs: one message, the exit status, and nothing on disk touched.

struct FailureCase {
  // Also the last part of the test's name, so within the table it must be unique and hold just
  // letters, digits and underscores, as GoogleTest demands.
  const char* label;
  // Fills an empty folder before the first snapshot is taken; whatever it makes counts as what was
  // there before the run.
  std::function<void(const fixture::TempDir&)> make_files;
  std::vector<std::string> arguments;
  // The whole of standard output, compared for equality, so progress printed before the failure
  // has to be part of it.
  std::string message;
  // In the table below, 2 goes with the usage text and 1 with the other failures.
  int status;
  std::string errors;  // standard error: the detail of the failure
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.label; }

class FailedRun : public ::testing::TestWithParam<FailureCase> {};

// Compares the folder before and after the run as a map from names to contents. A stray temporary
// file, a vanished file and a changed byte all fail the same comparison, so a case needs no list
// of files to look at.
TEST_P(FailedRun, PrintsItsMessageAndLeavesEveryFileAsItWas) {
  const FailureCase& c = GetParam();
  fixture::TempDir dir;
  c.make_files(dir);
  // Taken after make_files and before the run; earlier it would blame the program for the case's
  // own files, later it would hide what the program did.
  const fixture::Tree before = fixture::tree(dir);

  const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), c.arguments);
  EXPECT_EQ(run.output, c.message);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.errors, c.errors);
  const fixture::Tree after = fixture::tree(dir);
  EXPECT_EQ(after, before) << "before: " << fixture::describe(before) << "\nafter:  " << fixture::describe(after);
}

// The names on disk are upper case while most cases type `song`. A detail such as "tuneweld:
// SONG.ROL: ..." therefore also proves that the file was matched without regard to case and is
// told as the disk spells it.
void good_pair(const fixture::TempDir& dir) {
  dir.write("SONG.ROL", song_bytes());
  dir.write("STANDARD.BNK", bank_bytes());
}

// SONG.MDI is the name derived for the song when no /O is given. Having it there shows that a
// refused /O does not fall back to the derived name.
void good_pair_and_old_output(const fixture::TempDir& dir) {
  good_pair(dir);
  dir.write("SONG.MDI", OLD_OUTPUT);
}

// The good pair and a map of one line at `name`.
std::function<void(const fixture::TempDir&)> good_pair_and_map(const std::string& name) {
  // The name is captured by value because the returned function is stored in the case table and
  // runs long after good_pair_and_map has returned; a captured reference would dangle.
  return [name](const fixture::TempDir& dir) {
    good_pair(dir);
    const std::string map = "PIANO1 1\n";
    dir.write(name, std::vector<uint8_t>(map.begin(), map.end()));
  };
}

// A song that opens but cannot be loaded: its header is cut short.
void unloadable_song(const fixture::TempDir& dir) {
  // The cases expect this same number back in "cut short at byte 100", so the two have to change
  // together.
  dir.write("SONG.ROL", fixture::cut(song_bytes(), 100));
  dir.write("STANDARD.BNK", bank_bytes());
}

// A song whose last track is cut after the chunk that loading reads: the
// conversion meets the end of the file when it reads the next chunk.
void song_cut_in_its_last_track(const fixture::TempDir& dir) {
  fixture::Song song;
  song.voice(10).notes = {{60, 40}};
  // Thirty changes, at ticks 0 to 29, make the track longer than the part that loading reads. With
  // only a few, the cut would already be met while loading, and the case would test the same
  // failure as unloadable_song.
  for (int16_t t = 0; t < 30; ++t) song.voice(10).pitches.push_back({t, 1.0f});
  const std::vector<uint8_t> whole = song.bytes();
  // A pitch change takes six bytes, an int16_t and a float, so this drops the last ten of the
  // thirty and leaves twenty. Counting back from the end keeps the cut in the last track whatever
  // comes before it.
  dir.write("SONG.ROL", fixture::cut(whole, whole.size() - 6 * 10));
  dir.write("STANDARD.BNK", bank_bytes());
}

// The detail of song_cut_in_its_last_track: the file ends where it was cut.
std::string cut_in_its_last_track_detail() {
  // Builds the same song in a folder of its own just to learn its size, since the byte told is the
  // length of the cut file. This runs while the case table is being made, before any test, so it
  // cannot use a test's folder.
  fixture::TempDir dir;
  song_cut_in_its_last_track(dir);
  // Its one note has no volume change before it; the warning comes first.
  return "tuneweld: SONG.ROL: warning: voice 10: 1 note starts at velocity 0, before any volume change\n"
         "tuneweld: SONG.ROL: cut short at byte " +
         std::to_string(dir.read("SONG.ROL").size()) + "\n";
}

using fixture::BANK_MESSAGE;
using fixture::CREATE_MESSAGE;
using fixture::OVERWRITE_MESSAGE;
using fixture::READ_MESSAGE;
using fixture::SONG_MESSAGE;

// The table also settles which failure is told when several apply: with neither bank nor song in
// the folder, the bank's message is the one expected. The function at the end turns each label
// into the test's name, so a single case can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedRun,
    ::testing::Values(
        FailureCase{"no_argument", good_pair, {}, USAGE, 2,
                    ""},
        FailureCase{"options_without_a_file_name", good_pair, {"/p", "/bstandard", "/oout.mid"}, USAGE, 2,
                    ""},
        FailureCase{"only_a_double_dash", good_pair, {"--"}, USAGE, 2,
                    ""},
        FailureCase{"missing_bank",
                    [](const fixture::TempDir& dir) { dir.write("SONG.ROL", song_bytes()); },
                    {"song"}, BANK_MESSAGE, 1,
                    "tuneweld: SONG.ROL: STANDARD.BNK: No such file or directory\n"},
        FailureCase{"missing_bank_named_by_option", good_pair, {"song", "/bmine"}, BANK_MESSAGE, 1,
                    "tuneweld: SONG.ROL: mine.BNK: No such file or directory\n"},
        // A failure of another file than the song names the song first, as
        // it is spelled on disk, or as typed when it is not found.
        FailureCase{"bank_and_song_missing", [](const fixture::TempDir&) {}, {"song"}, BANK_MESSAGE, 1,
                    "tuneweld: song.ROL: STANDARD.BNK: No such file or directory\n"},
        FailureCase{"bank_with_lower_case_signature",
                    [](const fixture::TempDir& dir) {
                      fixture::Bank bank;
                      // One instrument, so that the signature is what sets this bank apart from a
                      // usable one.
                      bank.instruments = {{"PIANO1"}};
                      // Differs from the expected signature in case alone: file names are matched
                      // without case, the signature is not.
                      bank.signature = "kovex-";
                      dir.write("SONG.ROL", song_bytes());
                      dir.write("STANDARD.BNK", bank.bytes());
                      // The old output must survive here too, which shows that a refused bank ends
                      // the run before the output is replaced.
                      dir.write("SONG.MDI", OLD_OUTPUT);
                    },
                    {"song"}, BANK_MESSAGE, 1,
                    "tuneweld: SONG.ROL: STANDARD.BNK: not an instrument bank (no KOVEX- signature)\n"},
        FailureCase{"bank_is_a_folder",
                    [](const fixture::TempDir& dir) {
                      dir.write("SONG.ROL", song_bytes());
                      // The folder is found under the bank's name, so the reason is "Is a
                      // directory" and not "No such file or directory".
                      dir.make_folder("STANDARD.BNK");
                    },
                    {"song"}, BANK_MESSAGE, 1,
                    "tuneweld: SONG.ROL: STANDARD.BNK: Is a directory\n"},
        FailureCase{"missing_song",
                    [](const fixture::TempDir& dir) { dir.write("STANDARD.BNK", bank_bytes()); },
                    {"song"}, SONG_MESSAGE, 1,
                    "tuneweld: song.ROL: No such file or directory\n"},
        FailureCase{"missing_song_with_old_output",
                    [](const fixture::TempDir& dir) {
                      dir.write("STANDARD.BNK", bank_bytes());
                      // The old output shares the song's base name but must not be taken for the
                      // song. With no song found, the name told is the typed one with an
                      // upper-case extension: `song` becomes song.ROL.
                      dir.write("SONG.MDI", OLD_OUTPUT);
                    },
                    {"song"}, SONG_MESSAGE, 1,
                    "tuneweld: song.ROL: No such file or directory\n"},
        FailureCase{"song_is_a_folder",
                    [](const fixture::TempDir& dir) {
                      dir.write("STANDARD.BNK", bank_bytes());
                      // The argument brings its own extension, so none is added, and the search
                      // for the song ends at this folder.
                      dir.make_folder("tunes.rol");
                    },
                    {"tunes.rol"}, SONG_MESSAGE, 1,
                    "tuneweld: tunes.rol: Is a directory\n"},
        FailureCase{"song_header_cut_short", unloadable_song, {"song"}, READ_MESSAGE, 1,
                    "tuneweld: SONG.ROL: cut short at byte 100\n"},
        FailureCase{"song_header_cut_short_with_old_output",
                    [](const fixture::TempDir& dir) {
                      unloadable_song(dir);
                      // No progress is expected in front of the message, because loading fails
                      // before the conversion starts.
                      dir.write("SONG.MDI", OLD_OUTPUT);
                    },
                    {"song"}, READ_MESSAGE, 1,
                    "tuneweld: SONG.ROL: cut short at byte 100\n"},
        FailureCase{"song_cut_in_its_last_track_with_old_output",
                    [](const fixture::TempDir& dir) {
                      song_cut_in_its_last_track(dir);
                      // Unlike the header case, the song loads and the conversion begins, so
                      // progress comes before the message. The old output has to outlive a run
                      // that fails halfway through.
                      dir.write("SONG.MDI", OLD_OUTPUT);
                    },
                    {"song"}, PROGRESS + READ_MESSAGE, 1,
                    cut_in_its_last_track_detail()},
        FailureCase{"song_cut_short_with_old_output_named_by_option",
                    [](const fixture::TempDir& dir) {
                      unloadable_song(dir);
                      // The old output stands under the name given by /O, so the promise to keep
                      // it is tested for a chosen name as well as for the derived one.
                      dir.write("keep.mid", OLD_OUTPUT);
                    },
                    {"song", "/okeep.mid"}, READ_MESSAGE, 1,
                    "tuneweld: SONG.ROL: cut short at byte 100\n"},
        FailureCase{"output_folder_missing", good_pair, {"song", "/onowhere/out.mid"}, CREATE_MESSAGE, 1,
                    "tuneweld: warning: /onowhere/out.mid read as /O with the value \"NOWHERE/OUT.MID\"; put -- "
                    "before a path\n"
                    "tuneweld: SONG.ROL: nowhere/out.mid: could not write (No such file or directory)\n"},
        FailureCase{"output_is_a_folder",
                    [](const fixture::TempDir& dir) {
                      good_pair(dir);
                      // `/oout` names `out` with no extension added, which is exactly this folder.
                      dir.make_folder("out");
                    },
                    {"song", "/oout"}, CREATE_MESSAGE, 1,
                    "tuneweld: SONG.ROL: out: could not write (Is a directory)\n"},
        FailureCase{"output_is_a_pipe",
                    [](const fixture::TempDir& dir) {
                      good_pair(dir);
                      // Nobody reads this pipe, so a plain blocking open for writing would wait
                      // for a reader; the run is expected to refuse it instead. A failed ASSERT_EQ
                      // here leaves just this lambda: the failure is recorded and the test goes
                      // on.
                      ASSERT_EQ(::mkfifo(dir.at("pipe.mid").c_str(), 0644), 0);
                    },
                    {"song", "/opipe.mid"}, CREATE_MESSAGE, 1,
                    "tuneweld: SONG.ROL: pipe.mid: could not write (not a plain file)\n"},
        FailureCase{"output_names_the_song", good_pair, {"song", "/osong.rol"}, OVERWRITE_MESSAGE, 1,
                    "tuneweld: SONG.ROL: SONG.ROL: would overwrite an input file\n"},
        FailureCase{"output_names_the_song_by_another_path", good_pair, {"song", "/o./Song.Rol"},
                    OVERWRITE_MESSAGE, 1,
                    "tuneweld: warning: /o./Song.Rol read as /O with the value \"./SONG.ROL\"; put -- before a path\n"
                    "tuneweld: SONG.ROL: ./SONG.ROL: would overwrite an input file\n"},
        FailureCase{"output_names_the_bank", good_pair_and_old_output, {"song", "/ostandard.bnk"},
                    OVERWRITE_MESSAGE, 1,
                    "tuneweld: SONG.ROL: STANDARD.BNK: would overwrite an input file\n"},
        FailureCase{"output_names_a_bank_given_by_option",
                    [](const fixture::TempDir& dir) {
                      dir.write("SONG.ROL", song_bytes());
                      // The option gives the extension, so .BNK is not added. `/bmine.set` and
                      // `/oMine.Set` are spelled differently from each other and from the disk,
                      // yet both lead to this file, and that is what has to be noticed.
                      dir.write("MINE.SET", bank_bytes());
                    },
                    {"song", "/bmine.set", "/oMine.Set"}, OVERWRITE_MESSAGE, 1,
                    "tuneweld: SONG.ROL: MINE.SET: would overwrite an input file\n"},
        FailureCase{"derived_output_is_the_song",
                    [](const fixture::TempDir& dir) {
                      // A song under the extension of an output: deriving the name from SONG.MDI
                      // gives SONG.MDI again, so a run without /O would write over its own input.
                      dir.write("SONG.MDI", song_bytes());
                      dir.write("STANDARD.BNK", bank_bytes());
                    },
                    {"song.mdi"}, OVERWRITE_MESSAGE, 1,
                    "tuneweld: SONG.MDI: SONG.MDI: would overwrite an input file\n"},
        FailureCase{"output_is_a_link_to_the_song",
                    [](const fixture::TempDir& dir) {
                      good_pair(dir);
                      // The names differ, so comparing them would find nothing; the link has to be
                      // followed to the song. The message still tells the name that was asked for,
                      // out.mid.
                      ASSERT_EQ(::symlink("SONG.ROL", dir.at("out.mid").c_str()), 0);
                    },
                    {"song", "/oout.mid"}, OVERWRITE_MESSAGE, 1,
                    "tuneweld: SONG.ROL: out.mid: would overwrite an input file\n"},
        // The map of --gm-map is an input too, by the file the names lead to.
        FailureCase{"derived_output_is_the_map", good_pair_and_map("SONG.MID"), {"--gm-map", "SONG.MID", "song"},
                    OVERWRITE_MESSAGE, 1, "tuneweld: SONG.ROL: SONG.MID: would overwrite an input file\n"},
        FailureCase{"output_names_the_map", good_pair_and_map("my.map"), {"song", "--gm-map=my.map", "/oMY.MAP"},
                    OVERWRITE_MESSAGE, 1, "tuneweld: SONG.ROL: my.map: would overwrite an input file\n"},
        FailureCase{"output_is_a_link_to_the_map",
                    [](const fixture::TempDir& dir) {
                      good_pair_and_map("my.map")(dir);
                      ASSERT_EQ(::symlink("my.map", dir.at("out.mid").c_str()), 0);
                    },
                    {"song", "--gm-map", "my.map", "/oout.mid"}, OVERWRITE_MESSAGE, 1,
                    "tuneweld: SONG.ROL: out.mid: would overwrite an input file\n"},
        FailureCase{"output_is_a_hard_link_to_the_map",
                    [](const fixture::TempDir& dir) {
                      good_pair_and_map("my.map")(dir);
                      // A hard link cannot be followed: both names belong to one file and neither
                      // points at the other. Comparing resolved paths would call them different,
                      // so the file's identity has to be compared.
                      ASSERT_EQ(::link(dir.at("my.map").c_str(), dir.at("out.mid").c_str()), 0);
                    },
                    {"song", "--gm-map", "my.map", "/oout.mid"}, OVERWRITE_MESSAGE, 1,
                    "tuneweld: SONG.ROL: out.mid: would overwrite an input file\n"},
        FailureCase{"map_is_a_link_to_the_output",
                    [](const fixture::TempDir& dir) {
                      good_pair_and_map("SONG.MID")(dir);
                      // The link is on the input's side this time. With a map the derived output
                      // ends in .MID, so SONG.MID is both the output and the file that my.map
                      // leads to.
                      ASSERT_EQ(::symlink("SONG.MID", dir.at("my.map").c_str()), 0);
                    },
                    {"song", "--gm-map", "my.map"}, OVERWRITE_MESSAGE, 1,
                    "tuneweld: SONG.ROL: SONG.MID: would overwrite an input file\n"},
        FailureCase{"derived_output_of_each_is_the_map", good_pair_and_map("SONG.MID"),
                    {"--each", "--gm-map", "SONG.MID", "song"}, "SONG.ROL:\n" + OVERWRITE_MESSAGE, 1,
                    "tuneweld: SONG.ROL: SONG.MID: would overwrite an input file\n"
                    "tuneweld: converted 0 of 1 song; failed: SONG.ROL (SONG.MID: would overwrite an input file)\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Converted runs: which files are found, and the one file the run adds.

struct FoundCase {
  const char* label;
  // A file holding just {1, 2, 3} is a decoy: it is no song, so a run that picked it would fail
  // rather than convert.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;  // folders made as needed
  // Empty means the TempDir itself. Relative names in the arguments start from here, as in
  // "../a/tune.rol" run in "b".
  std::string run_in;                                                // folder below the TempDir
  std::vector<std::string> arguments;  // each "@" stands for the TempDir's path
  // Spelled exactly as the disk must show it: the folders are compared by name, so a right file in
  // the wrong case fails the test.
  std::string output;                  // the file the run writes, below the TempDir
  // The pitch-bend range the expected file carries; 1 is what a run without /R writes. For /r70000
  // it is 0x70: 70000 - 65536 = 4464 = 0x1170, whose low byte is 0x70.
  uint8_t range = 1;
};

void PrintTo(const FoundCase& c, std::ostream* out) { *out << c.label; }

class ConvertedRun : public ::testing::TestWithParam<FoundCase> {};

// Foretells the whole folder instead of looking for the output alone: the files of the case plus
// one converted song. An extra file, a second output or a changed input fails the comparison as
// surely as a wrong conversion.
TEST_P(ConvertedRun, FindsItsFilesAndAddsOnlyTheOutput) {
  const FoundCase& c = GetParam();
  fixture::TempDir dir;
  for (const auto& [name, bytes] : c.files) {
    const fs::path parent = fs::path(name).parent_path();
    // A bare name such as "SONG.ROL" has an empty parent and needs no folder; "Music/SONG.ROL"
    // needs "Music" before the file can be written.
    if (!parent.empty()) dir.make_folder(parent.string());
    dir.write(name, bytes);
  }
  // The folder may exist already: in song_in_a_folder_above, "b" was made for b/standard.bnk a
  // moment earlier.
  if (!c.run_in.empty()) dir.make_folder(c.run_in);
  std::vector<std::string> arguments = c.arguments;
  for (std::string& a : arguments) {
    // "/o@/banks/x.mid" becomes "/o", the folder's path and "/banks/x.mid". The search starts
    // again from the front after a replacement, so the loop relies on the path holding no "@"
    // itself.
    for (std::size_t at; (at = a.find('@')) != std::string::npos;) a.replace(at, 1, dir.path());
  }
  fixture::Tree expected = fixture::tree(dir);
  // Adds an entry for a new output and overwrites the entry of an existing one, so the cases that
  // replace an old output need no code of their own.
  expected[c.output] = empty_song_file(c.range);

  const fixture::ProgramRun run = fixture::run_tuneweld(c.run_in.empty() ? dir.path() : dir.at(c.run_in), arguments);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, PROGRESS);
  const fixture::Tree after = fixture::tree(dir);
  EXPECT_EQ(after, expected) << "expected: " << fixture::describe(expected) << "\nafter:    " << fixture::describe(after);
}

// 90 characters, 94 with the extension: beyond the 79 the name speaks of, and still below the 255
// bytes that common Linux file systems allow for one name.
const std::string LONG_NAME = "a_song_with_a_name_well_beyond_the_seventy_nine_characters_of_old_"
                              "paths_and_then_some_more";
const std::string LONG_BANK = "an_instrument_bank_whose_name_is_longer_than_any_name_a_short_path_could_hold_"
                              "which_is_fine_here_and_longer_still";

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertedRun,
    ::testing::Values(
        FoundCase{"upper_case_files", {{"SONG.ROL", song_bytes()}, {"STANDARD.BNK", bank_bytes()}},
                  "", {"song"}, "SONG.MDI"},
        FoundCase{"lower_case_files", {{"song.rol", song_bytes()}, {"standard.bnk", bank_bytes()}},
                  "", {"song"}, "song.mdi"},
        FoundCase{"mixed_case_extension", {{"Song.Rol", song_bytes()}, {"Standard.Bnk", bank_bytes()}},
                  "", {"SONG"}, "Song.MDI"},
        FoundCase{"folder_matched_without_case",
                  {{"Music/SONG.ROL", song_bytes()}, {"standard.bnk", bank_bytes()}},
                  "", {"music/Song"}, "Music/SONG.MDI"},
        FoundCase{"song_in_a_folder_above",
                  {{"a/tune.rol", song_bytes()}, {"b/standard.bnk", bank_bytes()}},
                  "b", {"../a/tune.rol"}, "a/tune.mdi"},
        FoundCase{"dot_in_a_folder_name",
                  {{"music.old/tune.rol", song_bytes()}, {"standard.bnk", bank_bytes()}},
                  "", {"music.old/tune"}, "music.old/tune.mdi"},
        FoundCase{"current_folder_prefix", {{"song.rol", song_bytes()}, {"standard.bnk", bank_bytes()}},
                  "", {"./song"}, "song.mdi"},
        FoundCase{"several_dots", {{"a.b.rol", song_bytes()}, {"standard.bnk", bank_bytes()}},
                  "", {"a.b.rol"}, "a.mdi"},
        FoundCase{"bank_by_option_in_a_folder",
                  {{"song.rol", song_bytes()}, {"Sets.Old/My.Bnk", bank_bytes()}},
                  "", {"song", "/bsets.old/my"}, "song.mdi"},
        // The exact spelling wins over a case-insensitive match; among several
        // of those, the first in byte order. The others are not songs.
        FoundCase{"exact_spelling_wins",
                  {{"SONG.ROL", song_bytes()}, {"Song.rol", {1, 2, 3}}, {"song.rol", {1, 2, 3}},
                   {"STANDARD.BNK", bank_bytes()}},
                  "", {"song"}, "SONG.MDI"},
        FoundCase{"first_match_in_byte_order",
                  {{"song.rol", {1, 2, 3}}, {"Song.rol", song_bytes()}, {"sOng.rol", {1, 2, 3}},
                   {"STANDARD.BNK", bank_bytes()}},
                  "", {"song"}, "Song.mdi"},
        // An output that does not exist keeps the spelling typed for /O; an
        // existing one is matched and replaced.
        FoundCase{"output_spelled_as_typed", {{"song.rol", song_bytes()}, {"standard.bnk", bank_bytes()}},
                  "", {"song", "/oMy Out.Mid"}, "My Out.Mid"},
        FoundCase{"output_without_extension", {{"song.rol", song_bytes()}, {"standard.bnk", bank_bytes()}},
                  "", {"song", "/oresult"}, "result"},
        FoundCase{"output_folder_matched_file_as_typed",
                  {{"song.rol", song_bytes()}, {"standard.bnk", bank_bytes()}, {"Out/keep", {7}}},
                  "", {"song", "/oout/Result.Mid"}, "Out/Result.Mid"},
        FoundCase{"existing_output_replaced",
                  {{"song.rol", song_bytes()}, {"standard.bnk", bank_bytes()}, {"song.mdi", OLD_OUTPUT}},
                  "", {"song"}, "song.mdi"},
        FoundCase{"existing_output_matched_without_case",
                  {{"song.rol", song_bytes()}, {"standard.bnk", bank_bytes()}, {"out.mid", OLD_OUTPUT}},
                  "", {"song", "/oOUT.Mid"}, "out.mid"},
        FoundCase{"long_names",
                  {{LONG_NAME + ".rol", song_bytes()}, {LONG_BANK + ".bnk", bank_bytes()}},
                  "", {LONG_NAME, "/b" + LONG_BANK}, LONG_NAME + ".mdi"},
        FoundCase{"long_output_name", {{"song.rol", song_bytes()}, {"standard.bnk", bank_bytes()}},
                  "", {"song", "/o" + LONG_BANK + ".mid"}, LONG_BANK + ".mid"},
        // After "--" a path that begins with "/" is the song.
        FoundCase{"absolute_path_after_double_dash",
                  {{"tunes/song.rol", song_bytes()}, {"standard.bnk", bank_bytes()}},
                  "", {"--", "@/tunes/song.rol"}, "tunes/song.mdi"},
        FoundCase{"absolute_bank_and_output",
                  {{"tunes/song.rol", song_bytes()}, {"banks/standard.bnk", bank_bytes()}},
                  "tunes", {"song", "/b@/banks/standard", "/o@/banks/x.mid"}, "banks/x.mid"},
        // The options reach the conversion: the low byte of 4464.
        FoundCase{"range_option", {{"SONG.ROL", song_bytes()}, {"STANDARD.BNK", bank_bytes()}},
                  "", {"song", "/r70000"}, "SONG.MDI", 0x70}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------

TEST(Run, HelpAndVersionExitZeroAndTouchNothing) {
  fixture::TempDir dir;
  good_pair(dir);
  // One snapshot serves both runs below, and the comparison at the end covers the two together.
  const fixture::Tree before = fixture::tree(dir);

  const fixture::ProgramRun help = fixture::run_tuneweld(dir.path(), {"--help"});
  EXPECT_EQ(help.status, 0);
  // The common form first, then the DOS form; the usage text of a command
  // line without a song is not part of it.
  const std::string forms =
      "Usage: tuneweld [OPTION]... SONG...\n"
      "  or:  tuneweld <file_name> [/Bbank_file_name] [/Ooutput_file_name] [/P] [/Rn]\n";
  // rfind with position 0 asks whether the text starts with the forms. It is an ASSERT because
  // substr below throws when the output is shorter than the forms.
  ASSERT_EQ(help.output.rfind(forms, 0), 0u) << help.output;
  EXPECT_EQ(help.output.find(USAGE), std::string::npos) << help.output;
  // Searching after the forms matters: they already contain /B, /O, /P and /R, so a search of the
  // whole text would pass even with no description of the options.
  const std::string description = help.output.substr(forms.size());
  for (const char* mentioned : {"/B", "/O", "/P", "/R", "--", "Exit status", "Example"}) {
    EXPECT_NE(description.find(mentioned), std::string::npos) << mentioned;
  }

  // A song that could be converted is named as well, so the comparison below also proves that
  // --version wins over the conversion.
  const fixture::ProgramRun version = fixture::run_tuneweld(dir.path(), {"song", "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, std::string("Tuneweld ") + tuneweld::TUNEWELD_VERSION + "\n");
  EXPECT_EQ(fixture::tree(dir), before);
}

TEST(Run, VerboseRunTracesInsteadOfProgress) {
  fixture::TempDir dir;
  good_pair(dir);
  const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), {"song", "/p"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.find(PROGRESS), std::string::npos);
  EXPECT_NE(run.output.find("Mode: "), std::string::npos) << run.output;
  // /P changes what is printed, not what is written: the file equals that of a quiet run.
  EXPECT_EQ(dir.read("SONG.MDI"), empty_song_file());
}

// With --each, the output of every song is compared with the map, not only
// the first song's: the first converts, the second would replace the map.
TEST(Run, EachSongsOutputIsComparedWithTheMap) {
  fixture::TempDir dir;
  // With a map the outputs end in .MID, so the map has the very name derived for the second song,
  // and ONE.MID stays free for the first.
  good_pair_and_map("TWO.MID")(dir);
  dir.write("ONE.ROL", song_bytes());
  dir.write("TWO.ROL", song_bytes());
  // Read before the run, to be compared with what the file holds afterwards.
  const std::vector<uint8_t> map = dir.read("TWO.MID");

  const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), {"--each", "--gm-map=TWO.MID", "one", "two"});
  EXPECT_EQ(run.status, 1);
  // Each song's own line comes first. The second has no progress after it, as it is refused before
  // its conversion starts.
  EXPECT_EQ(run.output, "ONE.ROL:\n" + PROGRESS + "TWO.ROL:\n" + OVERWRITE_MESSAGE);
  EXPECT_EQ(run.errors,
            "tuneweld: TWO.ROL: TWO.MID: would overwrite an input file\n"
            "tuneweld: converted 1 of 2 songs; failed: TWO.ROL (TWO.MID: would overwrite an input file)\n");
  // A later failure does not take back an earlier song's output, although the status of the whole
  // run is 1.
  EXPECT_FALSE(dir.read("ONE.MID").empty());
  EXPECT_EQ(dir.read("TWO.MID"), map);
}

// Every outcome closes what the run opened. The run is made in this process,
// with absolute paths, so that its descriptors can be counted.
TEST(Run, EveryOutcomeClosesEveryFile) {
  auto descriptors = [] {
    std::size_t count = 0;
    // The iterator's own descriptor on the folder is counted too. It is there in both counts, so
    // it cancels out when they are compared.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
  };
  struct Case {
    const char* label;
    std::function<void(const fixture::TempDir&)> make_files;
    std::vector<std::string> options;  // each "@" stands for the TempDir's path
    int status;
  };
  // The rows end the run at different points: while the bank or the song is being opened or
  // loaded, in mid-conversion, at the output, and after a success. A file left open on one of
  // these ways out shows up in its row.
  const std::vector<Case> cases = {
      {"converted", good_pair, {}, 0},
      {"missing_bank", [](const fixture::TempDir& dir) { dir.write("SONG.ROL", song_bytes()); }, {}, 1},
      {"wrong_signature",
       [](const fixture::TempDir& dir) {
         fixture::Bank bank;
         // As long as the real signature and different in its last character alone, so a check of
         // just the first five would let it pass.
         bank.signature = "KOVEX?";
         dir.write("SONG.ROL", song_bytes());
         dir.write("STANDARD.BNK", bank.bytes());
       },
       {}, 1},
      {"missing_song", [](const fixture::TempDir& dir) { dir.write("STANDARD.BNK", bank_bytes()); }, {}, 1},
      {"song_not_loaded", unloadable_song, {}, 1},
      {"song_cut_in_its_last_track", song_cut_in_its_last_track, {}, 1},
      {"output_not_created", good_pair, {"/o@/none/x.mid"}, 1},
      {"output_is_the_bank", good_pair, {"/o@/standard.bnk"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fixture::TempDir dir;
    c.make_files(dir);
    // Absolute paths: the bank of the folder, and the song after "--".
    std::vector<std::string> arguments = c.options;
    // The options have to stand before "--": after it, a word that starts with "/" is taken as a
    // song's path.
    arguments.insert(arguments.end(), {"/b@/standard", "--", "@/song"});
    for (std::string& a : arguments) {
      for (std::size_t at; (at = a.find('@')) != std::string::npos;) a.replace(at, 1, dir.path());
    }
    std::string printed;
    std::string errors;
    // The consoles write into strings and are made before the first count, so whatever they might
    // hold is the same in both.
    platform::Console console(&printed);
    platform::Console error_console(&errors);
    const std::size_t before = descriptors();
    EXPECT_EQ(tuneweld::run_program(arguments, console, error_console), c.status) << printed << errors;
    EXPECT_EQ(descriptors(), before);
  }
}

// What a failure carries to be told: the kind, the file's path as the run
// found it, and the system's error number where the system refused a call.
// The run is made in this process, with absolute paths ("@" stands for the
// TempDir's path).
TEST(Run, FailureNamesItsFileAsFoundAndTheSystemsReason) {
  using tuneweld::FailureKind;
  struct Case {
    const char* label;
    std::function<void(const fixture::TempDir&)> make_files;
    std::vector<std::string> arguments;
    FailureKind kind;
    // Starts with "@" in each row, and just that first character is replaced further down.
    std::string path;
    // An errno value where the system refused a call, and 0 where the program itself judged the
    // file, as with a wrong signature or a song cut short.
    int error;
    std::string reason;  // "CUT" stands for the size of the song's file
  };
  const auto with_ticks_per_beat_zero = [](const fixture::TempDir& dir) {
    fixture::Song song;
    // The song still loads, so the failure is SongNotTimed and not SongNotLoaded.
    song.ticks_per_beat = 0;
    dir.write("Song.Rol", song.bytes());
    dir.write("STANDARD.BNK", bank_bytes());
  };
  // The path column follows the disk for a file that was found, whatever was typed: /o@/out is
  // told as @/Out. A file that was not found keeps its typed spelling, with .BNK or .ROL added
  // where it had no extension.
  const std::vector<Case> cases = {
      {"missing_bank", [](const fixture::TempDir& dir) { dir.write("SONG.ROL", song_bytes()); },
       {"/b@/standard", "--", "@/song"}, FailureKind::BankNotOpened, "@/standard.BNK", ENOENT,
       "No such file or directory"},
      {"bank_is_a_folder",
       [](const fixture::TempDir& dir) {
         dir.write("SONG.ROL", song_bytes());
         dir.make_folder("Standard.Bnk");
       },
       {"/b@/standard", "--", "@/song"}, FailureKind::BankNotOpened, "@/Standard.Bnk", EISDIR,
       "Is a directory"},
      {"bank_without_its_signature",
       [](const fixture::TempDir& dir) {
         fixture::Bank bank;
         bank.signature = "KOVEX?";
         dir.write("SONG.ROL", song_bytes());
         dir.write("standard.bnk", bank.bytes());
       },
       {"/b@/standard", "--", "@/song"}, FailureKind::NotABank, "@/standard.bnk", 0,
       "not an instrument bank (no KOVEX- signature)"},
      {"missing_song", [](const fixture::TempDir& dir) { dir.write("STANDARD.BNK", bank_bytes()); },
       {"/b@/standard", "--", "@/song"}, FailureKind::SongNotOpened, "@/song.ROL", ENOENT,
       "No such file or directory"},
      {"song_is_a_folder",
       [](const fixture::TempDir& dir) {
         dir.write("STANDARD.BNK", bank_bytes());
         dir.make_folder("tunes.rol");
       },
       {"/b@/standard", "--", "@/TUNES.ROL"}, FailureKind::SongNotOpened, "@/tunes.rol", EISDIR,
       "Is a directory"},
      {"song_header_cut_short", unloadable_song, {"/b@/standard", "--", "@/song"}, FailureKind::SongNotLoaded,
       "@/SONG.ROL", 0, "cut short at byte 100"},
      {"song_without_ticks_per_beat", with_ticks_per_beat_zero, {"/b@/standard", "--", "@/song"},
       FailureKind::SongNotTimed, "@/Song.Rol", 0, "ticks per beat is 0"},
      {"song_cut_in_its_last_track", song_cut_in_its_last_track, {"/b@/standard", "--", "@/song"},
       FailureKind::SongNotRead, "@/SONG.ROL", 0, "cut short at byte CUT"},
      {"output_names_the_song", good_pair, {"/b@/standard", "/o@/song.rol", "--", "@/song"},
       FailureKind::OutputIsInput, "@/SONG.ROL", 0, "would overwrite an input file"},
      {"output_is_a_folder",
       [](const fixture::TempDir& dir) {
         good_pair(dir);
         dir.make_folder("Out");
       },
       {"/b@/standard", "/o@/out", "--", "@/song"}, FailureKind::OutputNotPlainFile, "@/Out", EISDIR,
       "could not write (Is a directory)"},
      {"output_folder_missing", good_pair, {"/b@/standard", "/o@/None/X.mid", "--", "@/song"},
       FailureKind::OutputNotCreated, "@/None/X.mid", ENOENT,
       "could not write (No such file or directory)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fixture::TempDir dir;
    c.make_files(dir);
    std::vector<std::string> arguments = c.arguments;
    for (std::string& a : arguments) {
      for (std::size_t at; (at = a.find('@')) != std::string::npos;) a.replace(at, 1, dir.path());
    }
    std::string path = c.path;
    path.replace(0, 1, dir.path());
    std::string printed;
    platform::Console console(&printed);
    // Calls the conversion directly, below the level that turns a failure into messages and an
    // exit status, so that the fields of the failure can be compared one by one.
    const std::optional<tuneweld::Failure> failed =
        tuneweld::convert_files(tuneweld::read_command_line(arguments), console);
    // An ASSERT, because the lines below read through the optional, which must not be empty then.
    ASSERT_TRUE(failed.has_value()) << printed;
    EXPECT_EQ(failed->kind, c.kind);
    EXPECT_EQ(failed->path, path);
    EXPECT_EQ(failed->error, c.error);
    std::string reason = c.reason;
    if (const std::size_t at = reason.find("CUT"); at != std::string::npos) {
      // The size is known only once make_files has written the song, so the table holds a marker
      // and the number is put in here. A reason without the marker stays as it is.
      reason.replace(at, 3, std::to_string(fs::file_size(dir.at("SONG.ROL"))));
    }
    EXPECT_EQ(tuneweld::reason_of(*failed), reason);
  }
}

// A full disk, as a limit on the size of the files the program may write
// (1 KiB; the signal such a write raises is ignored, so the write itself
// fails): the run says so, keeps the old output and leaves no temporary file.
TEST(Run, OutputThatCannotBeWrittenWholeKeepsTheOldOutput) {
  fixture::TempDir dir;
  fixture::Song song;
  // Spreads 400 notes over the eleven voices, 36 or 37 to a voice, with note numbers from 40 to
  // 79. That makes the output larger than the limit; a song without events would fit below it and
  // the write would succeed.
  for (int i = 0; i < 400; ++i) song.voice(i % 11).notes.push_back({static_cast<int16_t>(40 + i % 40), 2});
  dir.write("SONG.ROL", song.bytes());
  dir.write("STANDARD.BNK", bank_bytes());
  dir.write("SONG.MDI", OLD_OUTPUT);
  const fixture::Tree before = fixture::tree(dir);

  // A signal ignored by the shell stays ignored after exec, so the oversized write returns an
  // error instead of killing the program. exec also puts the program in the shell's place, which
  // makes the status below its own. The limit ends with that process and does not touch the test.
  const fixture::ProgramRun limited = fixture::run_program(
      dir.path(), {"/bin/bash", "-c", std::string("trap '' XFSZ; ulimit -f 1; exec ") + TUNEWELD_BINARY + " song"});
  EXPECT_EQ(limited.status, 1);
  // Progress stands in front of the message: the song was read and converted, and it is the
  // writing that failed.
  EXPECT_EQ(limited.output, PROGRESS + fixture::WRITE_MESSAGE);
  EXPECT_EQ(fixture::tree(dir), before) << fixture::describe(fixture::tree(dir));

  // Without the limit the same song converts to more than 1 KiB.
  const fixture::ProgramRun free = fixture::run_tuneweld(dir.path(), {"song"});
  // Proves that the song and the bank were good, so the limit alone made the first run fail.
  // Should the song ever convert to 1024 bytes or fewer, the size check below reports that the
  // limit no longer bites.
  EXPECT_EQ(free.status, 0);
  EXPECT_GT(dir.read("SONG.MDI").size(), 1024u);
}

}  // namespace
