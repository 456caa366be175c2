// The program as today's users drive it: the warnings at the end of a run,
// --quiet, several songs with --each, the MIDI file on standard output and
// the song summary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixture/bank_builder.h"
#include "fixture/files.h"
#include "fixture/messages.h"
#include "fixture/song_builder.h"

namespace {

using fixture::ONE_MEASURE_PROGRESS;

using fixture::piano_bank;

// A song of one measure in nine-voice mode that draws every warning: two
// instruments the bank lacks (one twice), notes before any volume change in
// voices 1 and 2, and events in voices 9 and 10, which the mode leaves out.
fixture::Song song_with_every_warning() {
  fixture::Song song;
  song.sound_mode = 1;
  song.voice(0).notes = {{60, 48}};
  song.voice(0).volumes = {{0, 1.0f}};
  song.voice(0).instruments = {{0, "PIANO1"}, {10, "BRASS"}, {20, "ORGAN"}, {30, "BRASS"}};
  song.voice(1).notes = {{62, 10}, {64, 10}, {0, 10}, {65, 10}};
  song.voice(1).volumes = {{25, 1.0f}};
  song.voice(2).notes = {{50, 5}};
  // Voice 9: a note (its on and off) and a pitch change; voice 10: a note
  // and an instrument change, which is not looked up.
  song.voice(9).notes = {{70, 4}};
  song.voice(9).pitches = {{0, 0.5f}};
  song.voice(10).notes = {{72, 4}};
  song.voice(10).instruments = {{0, "ORGAN"}};
  return song;
}

// The instruments in the order the song first names them (voice 10's ORGAN
// at tick 0, though that change is not looked up).
const std::string EVERY_WARNING =
    "tuneweld: SONG.ROL: warning: the bank lacks the instrument \"ORGAN\": 1 change not written\n"
    "tuneweld: SONG.ROL: warning: the bank lacks the instrument \"BRASS\": 2 changes not written\n"
    "tuneweld: SONG.ROL: warning: voice 1: 2 notes start at velocity 0, before any volume change\n"
    "tuneweld: SONG.ROL: warning: voice 2: 1 note starts at velocity 0, before any volume change\n"
    "tuneweld: SONG.ROL: warning: 6 events of voices 9 and 10 not written: the song uses nine voices\n";

TEST(Warnings, EndOfRunWarningsGoToStandardErrorAndChangeNothingElse) {
  const fixture::Converted plain = fixture::convert(song_with_every_warning(), piano_bank());
  EXPECT_EQ(plain.run.status, 0);
  EXPECT_EQ(plain.run.output, ONE_MEASURE_PROGRESS);
  EXPECT_EQ(plain.run.errors, EVERY_WARNING);
  ASSERT_FALSE(plain.output.empty());

  // --quiet: no progress and no warnings, the same file.
  for (const std::string quiet : {"--quiet", "-q", "--qu"}) {
    const fixture::Converted q = fixture::convert(song_with_every_warning(), piano_bank(), {quiet});
    EXPECT_EQ(q.run.status, 0);
    EXPECT_EQ(q.run.output, "");
    EXPECT_EQ(q.run.errors, "");
    EXPECT_EQ(q.output, plain.output);
  }

  // A trace that was asked for is printed all the same.
  const fixture::Converted traced = fixture::convert(song_with_every_warning(), piano_bank(), {"/p"});
  const fixture::Converted quiet_traced =
      fixture::convert(song_with_every_warning(), piano_bank(), {"/p", "-q"});
  EXPECT_EQ(traced.run.errors, EVERY_WARNING);
  EXPECT_NE(traced.run.output.find("Note on:"), std::string::npos);
  EXPECT_EQ(quiet_traced.run.output, traced.run.output);
  EXPECT_EQ(quiet_traced.run.errors, "");
}

// More distinct missing names than a song's count keeps are told together.
TEST(Warnings, InstrumentsBeyondTheKeptNamesAreCountedTogether) {
  fixture::Song song;
  song.voice(0).notes = {{60, 100}};
  song.voice(0).volumes = {{0, 1.0f}};
  for (int16_t i = 0; i < 70; ++i) {
    std::string name = "N";  // built by appending: GCC 12 warns falsely on "N" + string
    name += std::to_string(i);
    song.voice(0).instruments.push_back({i, name});
  }
  const fixture::Converted c = fixture::convert(song, piano_bank(), {});
  EXPECT_EQ(c.run.status, 0);
  std::string expected;
  for (int i = 0; i < 64; ++i) {
    expected += "tuneweld: SONG.ROL: warning: the bank lacks the instrument \"N" + std::to_string(i) +
                "\": 1 change not written\n";
  }
  expected += "tuneweld: SONG.ROL: warning: the bank lacks more instruments: 6 other changes not written\n";
  EXPECT_EQ(c.run.errors, expected);
}

// A name is its field's bytes up to the first zero, a 9-byte name all nine;
// kept names and the changes to names beyond them are counted per name and
// per voice, however often each comes back and in whichever voice.
TEST(Warnings, NamesAreCountedByTheirBytesPerVoiceBeyondTheKeptNames) {
  fixture::Song song;
  fixture::Voice& v0 = song.voice(0);
  fixture::Voice& v5 = song.voice(5);
  v0.notes = {{60, 200}};
  v0.volumes = {{0, 1.0f}};
  v5.notes = {{62, 200}};
  v5.volumes = {{0, 1.0f}};
  const auto n = [](int i) {
    std::string name = "N";  // built by appending: GCC 12 warns falsely on "N" + string
    name += std::to_string(i);
    return name;
  };
  // Voice 0: AB twice (the bytes after its zero differ), two names apart in
  // their ninth byte, N0 to N60 (64 names kept), N61 to N69 beyond them, then
  // N61 and N0 again. Voice 5, later: N0, N65 twice, AB.
  v0.instruments = {{0, std::string("AB\0X", 4)}, {1, std::string("AB\0Y", 4)}, {2, "NINEBYTE1"}, {3, "NINEBYTE2"}};
  for (int i = 0; i <= 69; ++i) v0.instruments.push_back({static_cast<int16_t>(4 + i), n(i)});
  v0.instruments.push_back({74, "N61"});
  v0.instruments.push_back({75, "N0"});
  v5.instruments = {{100, "N0"}, {101, "N65"}, {102, "N65"}, {103, "AB"}};

  const fixture::Converted loud = fixture::convert(song, piano_bank(), {});
  EXPECT_EQ(loud.run.status, 0);
  const std::string lacks = "tuneweld: SONG.ROL: warning: the bank lacks ";
  std::string expected = lacks + "the instrument \"AB\": 3 changes not written\n" + lacks +
                         "the instrument \"NINEBYTE1\": 1 change not written\n" + lacks +
                         "the instrument \"NINEBYTE2\": 1 change not written\n" + lacks +
                         "the instrument \"N0\": 3 changes not written\n";
  for (int i = 1; i <= 60; ++i) {
    expected += lacks + "the instrument \"" + n(i) + "\": 1 change not written\n";
  }
  expected += lacks + "more instruments: 12 other changes not written\n";
  EXPECT_EQ(loud.run.errors, expected);

  const fixture::Converted info = fixture::convert(song, piano_bank(), {"--info"});
  EXPECT_EQ(info.run.status, 0);
  std::string kept_in_0 = "AB (not in the bank), NINEBYTE1 (not in the bank), NINEBYTE2 (not in the bank)";
  for (int i = 0; i <= 60; ++i) kept_in_0 += ", " + n(i) + " (not in the bank)";
  EXPECT_NE(info.run.output.find("  voice 0: 1 note, 0 rests, notes 60 to 60, 76 instrument changes (" + kept_in_0 +
                                 ", 10 changes to further instruments), 1 volume change,"),
            std::string::npos)
      << info.run.output;
  EXPECT_NE(info.run.output.find("  voice 5: 1 note, 0 rests, notes 62 to 62, 4 instrument changes (AB (not in the "
                                 "bank), N0 (not in the bank), 2 changes to further instruments), 1 volume change,"),
            std::string::npos)
      << info.run.output;
}

// Failures are still told under --quiet; a parse warning is not.
TEST(Warnings, QuietKeepsFailuresAndDropsCommandLineWarnings) {
  fixture::TempDir dir;
  dir.write("STANDARD.BNK", piano_bank().bytes());
  const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), {"-q", "/B", "nosuch"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, fixture::BANK_MESSAGE);
  EXPECT_EQ(run.errors, "tuneweld: nosuch.ROL: .BNK: No such file or directory\n");

  const fixture::ProgramRun loud = fixture::run_tuneweld(dir.path(), {"/B", "nosuch"});
  EXPECT_EQ(loud.errors,
            "tuneweld: warning: /B has an empty value; the value follows the letter: /Bname, or --bank name\n"
            "tuneweld: nosuch.ROL: .BNK: No such file or directory\n");
}

}  // namespace

namespace {

fixture::Song one_note_song(int16_t note) {
  fixture::Song song;
  song.voice(0).notes = {{note, 48}};
  song.voice(0).volumes = {{0, 1.0f}};
  return song;
}

// A folder of good, broken, missing and colliding songs, converted in one
// call: each song into its own output, the run going on after a failure.
TEST(Each, ConvertsEverySongAndCountsTheFailures) {
  fixture::TempDir dir;
  dir.write("STANDARD.BNK", piano_bank().bytes());
  dir.write("one.rol", one_note_song(60).bytes());
  dir.write("TWO.ROL", one_note_song(62).bytes());
  dir.write("broken.rol", fixture::cut(one_note_song(64).bytes(), 150));
  dir.write("a.b.rol", one_note_song(65).bytes());
  dir.write("a.c.rol", one_note_song(67).bytes());  // its output would be a.b.rol's

  const fixture::ProgramRun run = fixture::run_tuneweld(
      dir.path(), {"--each", "one", "two", "broken", "nosuch", "a.b.rol", "a.c.rol", "ONE.rol"});
  EXPECT_EQ(run.status, 1);
  // The messages of the failed songs on standard output, between the
  // progress of the others, each song's lines after its name. ONE.rol is
  // one.rol's file: converted with it, and counted.
  const std::string& p = ONE_MEASURE_PROGRESS;
  EXPECT_EQ(run.output, "one.rol:\n" + p + "TWO.ROL:\n" + p + "broken.rol:\n" + fixture::READ_MESSAGE +
                            "nosuch.ROL:\n" + fixture::SONG_MESSAGE + "a.b.rol:\n" + p);
  EXPECT_EQ(run.errors,
            "tuneweld: broken.rol: cut short at byte 150\n"
            "tuneweld: nosuch.ROL: No such file or directory\n"
            "tuneweld: a.c.rol: not converted: its output a.mdi is that of a.b.rol\n"
            "tuneweld: one.rol: the same file as one.rol, converted once\n"
            "tuneweld: converted 4 of 7 songs; failed: broken.rol (cut short at byte 150), "
            "nosuch.ROL (No such file or directory), a.c.rol (its output a.mdi is that of a.b.rol)\n");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"STANDARD.BNK", "TWO.MDI", "TWO.ROL", "a.b.rol", "a.c.rol",
                                                  "a.mdi", "broken.rol", "one.mdi", "one.rol"}));
  // Each output is the song's own conversion.
  for (const auto& [song, output] : std::vector<std::pair<std::string, std::string>>{
           {"one.rol", "one.mdi"}, {"TWO.ROL", "TWO.MDI"}, {"a.b.rol", "a.mdi"}}) {
    fixture::TempDir alone;
    alone.write(song, dir.read(song));
    alone.write("STANDARD.BNK", piano_bank().bytes());
    ASSERT_EQ(fixture::run_tuneweld(alone.path(), {song}).status, 0);
    EXPECT_EQ(dir.read(output), alone.read(output)) << song;
  }
}

TEST(Each, AllConvertedExitsZeroWithOneLine) {
  fixture::TempDir dir;
  dir.write("STANDARD.BNK", piano_bank().bytes());
  dir.write("one.rol", one_note_song(60).bytes());
  dir.write("two.rol", one_note_song(62).bytes());
  const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), {"one", "--each", "two"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "tuneweld: converted 2 of 2 songs\n");
  const fixture::ProgramRun quiet = fixture::run_tuneweld(dir.path(), {"one", "-q", "--each", "two"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.output, "");
  EXPECT_EQ(quiet.errors, "");
}

// Each song's output is compared with the earlier songs' outputs as they are
// when the song comes up, after what the earlier songs wrote; the bank is
// found among the folder's entries as they are then.
TEST(Each, EarlierOutputsAndTheBankAreAsTheEarlierSongsLeftThem) {
  const auto link = [](const fixture::TempDir& dir, const char* points_at, const char* name) {
    ASSERT_EQ(::symlink(points_at, dir.at(name).c_str()), 0) << name;
  };
  const auto hard_link = [](const fixture::TempDir& dir, const char* file, const char* name) {
    ASSERT_EQ(::link(dir.at(file).c_str(), dir.at(name).c_str()), 0) << name;
  };
  const std::vector<uint8_t> song = one_note_song(60).bytes();
  const std::vector<uint8_t> broken = fixture::cut(song, 150);
  struct Case {
    const char* label;
    std::function<void(const fixture::TempDir&)> make;
    std::vector<std::string> arguments;
    std::string output;
    std::string errors;
    std::vector<std::string> converted;  // the outputs that hold a conversion
  };
  const std::vector<Case> cases = {
      {"a_link_that_led_nowhere_leads_to_a_later_songs_output",
       [&](const fixture::TempDir& dir) {
         for (const char* name : {"a.rol", "b.rol", "c.rol"}) dir.write(name, song);
         link(dir, "b.mdi", "a.mdi");
         link(dir, "b.mdi", "c.mdi");
       },
       {"--each", "-q", "a", "b", "c"},
       fixture::CREATE_MESSAGE,
       "tuneweld: a.rol: a.mdi: could not write (No such file or directory)\n"
       "tuneweld: c.rol: not converted: its output c.mdi is that of a.rol\n"
       "tuneweld: converted 1 of 3 songs; failed: a.rol (a.mdi: could not write (No such file or directory)), "
       "c.rol (its output c.mdi is that of a.rol)\n",
       {"b.mdi"}},
      {"hard_links_parted_by_the_first_output",
       [&](const fixture::TempDir& dir) {
         dir.write("x.rol", song);
         dir.write("y.rol", song);
         dir.write("x.mdi", {1});
         hard_link(dir, "x.mdi", "y.mdi");
       },
       {"--each", "-q", "x", "y"},
       "",
       "",
       {"x.mdi", "y.mdi"}},
      {"hard_links_of_a_song_that_failed",
       [&](const fixture::TempDir& dir) {
         dir.write("x.rol", broken);
         dir.write("y.rol", song);
         dir.write("x.mdi", {1});
         hard_link(dir, "x.mdi", "y.mdi");
       },
       {"--each", "-q", "x", "y"},
       fixture::READ_MESSAGE,
       "tuneweld: x.rol: cut short at byte 150\n"
       "tuneweld: y.rol: not converted: its output y.mdi is that of x.rol\n"
       "tuneweld: converted 0 of 2 songs; failed: x.rol (cut short at byte 150), "
       "y.rol (its output y.mdi is that of x.rol)\n",
       {}},
      {"an_output_that_comes_first_among_the_banks_matches",
       [&](const fixture::TempDir& dir) {
         dir.write("bank.mdi", piano_bank().bytes());
         dir.write("Bank.rol", song);
         dir.write("other.rol", song);
       },
       {"--each", "-q", "/bbank.mdi", "Bank.rol", "other.rol"},
       fixture::BANK_MESSAGE,
       "tuneweld: other.rol: Bank.mdi: not an instrument bank (no KOVEX- signature)\n"
       "tuneweld: converted 1 of 2 songs; failed: other.rol (Bank.mdi: not an instrument bank (no KOVEX- "
       "signature))\n",
       {"Bank.mdi"}},
  };
  for (const Case& c : cases) {
    fixture::TempDir dir;
    dir.write("STANDARD.BNK", piano_bank().bytes());
    c.make(dir);
    const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), c.arguments);
    EXPECT_EQ(run.status, c.errors.empty() ? 0 : 1) << c.label;
    EXPECT_EQ(run.output, c.output) << c.label;
    EXPECT_EQ(run.errors, c.errors) << c.label;
    fixture::TempDir alone;
    alone.write("STANDARD.BNK", piano_bank().bytes());
    alone.write("song.rol", song);
    ASSERT_EQ(fixture::run_tuneweld(alone.path(), {"-q", "song"}).status, 0);
    for (const std::string& output : c.converted) EXPECT_EQ(dir.read(output), alone.read("song.mdi")) << c.label;
  }
}

// An output name cannot serve several songs; without --each the last song is
// converted, as always, and the others are named in a warning.
TEST(Each, OutputNameWithSeveralSongsIsRefused) {
  fixture::TempDir dir;
  dir.write("STANDARD.BNK", piano_bank().bytes());
  dir.write("one.rol", one_note_song(60).bytes());
  dir.write("two.rol", one_note_song(62).bytes());
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--each", "one", "two", "/oout.mid"}, {"--each", "one", "two", "-o", "out.mid"}}) {
    const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "tuneweld: an output name (/O or --output) takes one song, not the 2 songs of --each\n");
  }
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"STANDARD.BNK", "one.rol", "two.rol"}));

  const fixture::ProgramRun last = fixture::run_tuneweld(dir.path(), {"one", "two"});
  EXPECT_EQ(last.status, 0);
  EXPECT_EQ(last.output, ONE_MEASURE_PROGRESS);
  EXPECT_EQ(last.errors, "tuneweld: warning: only the last song named is converted (two); ignored: one; "
                         "--each converts every one\n");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"STANDARD.BNK", "one.rol", "two.mdi", "two.rol"}));
}

}  // namespace

namespace {

// A song of several measures, with a trace worth comparing.
fixture::Song three_measure_song() {
  fixture::Song song;
  song.voice(0).notes = {{60, 192}, {62, 192}, {64, 192}};
  song.voice(0).volumes = {{0, 1.0f}};
  song.voice(0).instruments = {{0, "PIANO1"}};
  song.voice(3).notes = {{40, 100}};
  return song;
}

// "--output -": the very bytes of a normal conversion on standard output,
// and every text on standard error.
TEST(StandardOutput, CarriesTheMidiFileAndNothingElse) {
  const fixture::Converted normal = fixture::convert(three_measure_song(), piano_bank());
  ASSERT_EQ(normal.run.status, 0);
  const std::string expected(normal.output.begin(), normal.output.end());

  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{"--output", "-"}, {"-o", "-"}, {"--output=-"}, {"-o-"}}) {
    const fixture::Converted piped = fixture::convert(three_measure_song(), piano_bank(), options);
    EXPECT_EQ(piped.run.status, 0);
    EXPECT_EQ(piped.run.output, expected);
    // No progress; the warnings stay on standard error.
    EXPECT_EQ(piped.run.errors,
              "tuneweld: SONG.ROL: warning: voice 3: 1 note starts at velocity 0, before any volume change\n");
    EXPECT_EQ(piped.files, (std::vector<std::string>{"SONG.ROL", "STANDARD.BNK"}));
  }

  // The trace goes to standard error, the same text as on standard output
  // in a normal traced run.
  const fixture::Converted traced = fixture::convert(three_measure_song(), piano_bank(), {"/p", "-q"});
  const fixture::Converted piped_traced =
      fixture::convert(three_measure_song(), piano_bank(), {"/p", "-q", "-o", "-"});
  EXPECT_EQ(piped_traced.run.output, expected);
  EXPECT_EQ(piped_traced.run.errors, traced.run.output);
}

TEST(StandardOutput, PipedIntoAMidiReader) {
  const fixture::Converted normal = fixture::convert(three_measure_song(), piano_bank());
  const fixture::ProgramRun read_file =
      fixture::run_program(normal.dir->path(), {"/usr/bin/midicsv", "SONG.MDI"});
  ASSERT_EQ(read_file.status, 0);
  fixture::TempDir dir;
  dir.write("SONG.ROL", three_measure_song().bytes());
  dir.write("STANDARD.BNK", piano_bank().bytes());
  const fixture::ProgramRun piped = fixture::run_program(
      dir.path(), {"/bin/sh", "-c", std::string(TUNEWELD_BINARY) + " song -q -o - | /usr/bin/midicsv"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.output, read_file.output);
  EXPECT_NE(piped.output.find("Note_on_c"), std::string::npos);
}

// A failed run writes nothing to standard output; its texts go to standard
// error.
TEST(StandardOutput, FailureWritesNothingThere) {
  fixture::TempDir dir;
  dir.write("SONG.ROL", fixture::cut(three_measure_song().bytes(), 150));
  dir.write("STANDARD.BNK", piano_bank().bytes());
  const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), {"song", "-o", "-"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, fixture::READ_MESSAGE + "tuneweld: SONG.ROL: cut short at byte 150\n");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"SONG.ROL", "STANDARD.BNK"}));
}

// A terminal as standard output is refused before anything is opened.
TEST(StandardOutput, TerminalIsRefused) {
  const int controller = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(controller, 0);
  ASSERT_EQ(::grantpt(controller), 0);
  ASSERT_EQ(::unlockpt(controller), 0);
  const std::string terminal = ::ptsname(controller);
  fixture::TempDir dir;
  dir.write("SONG.ROL", three_measure_song().bytes());
  dir.write("STANDARD.BNK", piano_bank().bytes());
  const std::string command = std::string(TUNEWELD_BINARY) + " song -o - >" + terminal;
  const fixture::ProgramRun run = fixture::run_program(dir.path(), {"/bin/sh", "-c", command});
  ::close(controller);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.errors,
            "tuneweld: standard output is a terminal; the MIDI file is not written to it "
            "(redirect it, or name a file with --output)\n");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"SONG.ROL", "STANDARD.BNK"}));
}

}  // namespace

namespace {

// A song in nine-voice mode for the summary: rests, a tempo change, an
// instrument the bank lacks whose name is not UTF-8, a silent note, and a
// voice the mode leaves out.
fixture::Song summary_song() {
  fixture::Song song;
  song.sound_mode = 1;
  song.tempo = {{0, 1.0f}, {96, 2.0f}};
  fixture::Voice& v0 = song.voice(0);
  v0.notes = {{60, 48}, {0, 48}, {72, 96}};
  v0.instruments = {{0, "PIANO1"}, {48, "\xE9T\xE9"}};
  v0.volumes = {{0, 1.0f}, {100, 0.5f}};
  v0.pitches = {{10, 1.0f}};
  song.voice(1).notes = {{50, 192}};
  song.voice(9).notes = {{40, 48}};
  song.voice(9).instruments = {{0, "PIANO1"}};
  return song;
}

std::string empty_voice(int v) {
  return "  voice " + std::to_string(v) +
         ": 0 notes, 0 rests, 0 instrument changes, 0 volume changes, 0 pitch changes, 0 silent notes";
}

// The summary reads the song and the bank as a conversion would and writes
// no file. Its times are those of the MIDI file: the events at ticks 10, 48,
// 96, 100 and 192 (48 per beat) stand 87, 332, 420, 35 and 805 output ticks
// apart, the first 839 at 120 beats per minute, the rest at 240: 1.499 s.
TEST(Info, SummarisesTheSongWithoutWritingAFile) {
  const fixture::Converted c = fixture::convert(summary_song(), piano_bank(), {"--info"});
  EXPECT_EQ(c.run.status, 0);
  EXPECT_EQ(c.run.errors, "");
  EXPECT_EQ(c.files, (std::vector<std::string>{"SONG.ROL", "STANDARD.BNK"}));
  std::string expected =
      "SONG.ROL\n"
      "  ticks per beat 48, beats per measure 4, 9 voices, basic tempo 120.00\n"
      "  length: 192 ticks, 1 measure, 1.499 seconds\n"
      "  tempo: 2 changes, 120.00 to 240.00 beats per minute\n"
      "  voice 0: 2 notes, 1 rest, notes 60 to 72, 2 instrument changes (PIANO1, \\xe9T\\xe9 (not in the bank)), "
      "2 volume changes, 1 pitch change, 0 silent notes\n"
      "  voice 1: 1 note, 0 rests, notes 50 to 50, 0 instrument changes, 0 volume changes, 0 pitch changes, "
      "1 silent note\n";
  for (int v = 2; v <= 8; ++v) expected += empty_voice(v) + "\n";
  expected +=
      "  voice 9: 1 note, 0 rests, notes 40 to 40, 1 instrument change (PIANO1), 0 volume changes, "
      "0 pitch changes, 1 silent note; not written (nine-voice mode)\n" +
      empty_voice(10) + "; not written (nine-voice mode)\n";
  EXPECT_EQ(c.run.output, expected);

  // The same song converted: its MIDI file plays as long as the summary says.
  const fixture::Converted converted = fixture::convert(summary_song(), piano_bank(), {"-q"});
  const fixture::ProgramRun length = fixture::run_program(
      converted.dir->path(),
      {"/usr/bin/python3", "-c", "import mido; print('%.3f' % mido.MidiFile('SONG.MDI').length)"});
  EXPECT_EQ(length.output, "1.499\n") << length.errors;
}

// Events at the tick of the event before are counted as those that start a
// tick: notes that go down and up, pitch and instrument changes sharing a
// note's tick or alone.
TEST(Info, EventsSharingATickAreCountedAsThoseStartingOne) {
  fixture::Song song;
  fixture::Voice& v0 = song.voice(0);
  v0.notes = {{60, 10}, {48, 10}, {72, 10}};  // at ticks 0, 10 and 20
  v0.volumes = {{0, 1.0f}};
  v0.pitches = {{0, 1.0f}, {10, 0.5f}, {15, 1.0f}};
  v0.instruments = {{10, "PIANO1"}, {25, "ORGAN"}, {25, "PIANO1"}};
  const fixture::Converted c = fixture::convert(song, piano_bank(), {"--info"});
  EXPECT_EQ(c.run.status, 0);
  EXPECT_NE(c.run.output.find("  voice 0: 3 notes, 0 rests, notes 48 to 72, 3 instrument changes (PIANO1, ORGAN "
                              "(not in the bank)), 1 volume change, 3 pitch changes, 0 silent notes\n"),
            std::string::npos)
      << c.run.output;
}

TEST(Info, JsonReadsBackWithEveryKey) {
  const fixture::Converted c = fixture::convert(summary_song(), piano_bank(), {"--info", "--json"});
  EXPECT_EQ(c.run.status, 0);
  EXPECT_EQ(c.run.errors, "");
  // The strict parser refuses invalid UTF-8: the DOS name was replaced.
  const nlohmann::json info = nlohmann::json::parse(c.run.output);
  EXPECT_EQ(info["file"], "SONG.ROL");
  EXPECT_EQ(info["complete"], true);
  EXPECT_EQ(info["error"], nullptr);
  EXPECT_EQ(info["ticks_per_beat"], 48);
  EXPECT_EQ(info["beats_per_measure"], 4);
  EXPECT_EQ(info["voices_mode"], 9);
  EXPECT_EQ(info["basic_tempo"], 120.0);
  EXPECT_EQ(info["length_ticks"], 192);
  EXPECT_EQ(info["measures"], 1);
  EXPECT_DOUBLE_EQ(info["seconds"].get<double>(), 1.499);
  EXPECT_EQ(info["tempo_changes"], 2);
  EXPECT_DOUBLE_EQ(info["tempo_min_bpm"].get<double>(), 120.0);
  EXPECT_DOUBLE_EQ(info["tempo_max_bpm"].get<double>(), 240.0);
  ASSERT_EQ(info["voices"].size(), 11u);
  const nlohmann::json& v0 = info["voices"][0];
  EXPECT_EQ(v0, nlohmann::json::parse(R"({"voice": 0, "notes": 2, "rests": 1, "lowest_note": 60,
      "highest_note": 72, "instrument_changes": 2,
      "instruments": [{"name": "PIANO1", "in_bank": true}, {"name": "\uFFFDT\uFFFD", "in_bank": false}],
      "volume_changes": 2, "pitch_changes": 1, "silent_notes": 0, "written": true, "midi_channel": 1})"));
  EXPECT_EQ(info["voices"][1]["silent_notes"], 1);
  EXPECT_EQ(info["voices"][2]["lowest_note"], nullptr);
  EXPECT_EQ(info["voices"][9]["written"], false);
  EXPECT_EQ(info["voices"][9]["midi_channel"], nullptr);
  EXPECT_EQ(info["voices"][9]["instruments"], nlohmann::json::parse(R"([{"name": "PIANO1", "in_bank": true}])"));
  // --json alone asks for the summary too.
  EXPECT_EQ(fixture::convert(summary_song(), piano_bank(), {"--json"}).run.output, c.run.output);
}

// With --each, one array of the songs named; the failures' messages on
// standard error.
TEST(Info, EachGivesAnArrayAndFailuresStayOffStandardOutput) {
  fixture::TempDir dir;
  dir.write("STANDARD.BNK", piano_bank().bytes());
  dir.write("one.rol", one_note_song(60).bytes());
  dir.write("two.rol", summary_song().bytes());
  const fixture::ProgramRun run =
      fixture::run_tuneweld(dir.path(), {"--json", "--each", "one", "nosuch", "two"});
  EXPECT_EQ(run.status, 1);
  const nlohmann::json songs = nlohmann::json::parse(run.output);
  ASSERT_EQ(songs.size(), 3u);
  EXPECT_EQ(songs[0]["file"], "one.rol");
  EXPECT_EQ(songs[1], nlohmann::json::parse(R"({"file": "nosuch.ROL", "complete": false,
      "error": "No such file or directory"})"));
  EXPECT_EQ(songs[2]["file"], "two.rol");
  EXPECT_EQ(run.errors, fixture::SONG_MESSAGE +
                            "tuneweld: nosuch.ROL: No such file or directory\n"
                            "tuneweld: read 2 of 3 songs; failed: nosuch.ROL (No such file or directory)\n");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"STANDARD.BNK", "one.rol", "two.rol"}));
}

// A song cut short partway: what was read, then the failure as a conversion
// tells it.
TEST(Info, SongThatFailsPartwayShowsWhatWasRead) {
  fixture::Song song;
  song.voice(0).notes = {{60, 48}};
  song.voice(0).volumes = {{0, 1.0f}};
  for (int16_t t = 0; t < 30; ++t) song.voice(0).pitches.push_back({t, 0.5f});
  const std::vector<uint8_t> whole = song.bytes();
  const std::size_t cut_at = song.layout().pitch_count[0] + 2 + 6 * 20;
  fixture::TempDir dir;
  dir.write("SONG.ROL", fixture::cut(whole, cut_at));
  dir.write("STANDARD.BNK", piano_bank().bytes());
  const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), {"song", "--info"});
  EXPECT_EQ(run.status, 1);
  // The first chunk's 11 pitch changes were taken (its 12th is read again
  // with the next chunk, which the cut makes fail); then the message.
  EXPECT_NE(run.output.find("voice 0: 1 note, 0 rests, notes 60 to 60, 0 instrument changes, 1 volume change, "
                            "11 pitch changes"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.substr(run.output.size() - fixture::READ_MESSAGE.size()), fixture::READ_MESSAGE);
  EXPECT_EQ(run.errors, "tuneweld: SONG.ROL: cut short at byte " + std::to_string(cut_at) + "\n");
}

// The bundled example, as a user would first try it.
TEST(Info, OnTheExample) {
  fixture::TempDir dir;
  for (const char* name : {"example.rol", "example.bnk"}) {
    dir.write(name, fixture::read_file(std::string(TUNEWELD_SOURCE_DIR) + "/examples/" + name));
  }
  const fixture::ProgramRun text = fixture::run_tuneweld(dir.path(), {"example", "/bexample", "--info"});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.output.substr(0, text.output.find("  tempo")),
            "example.rol\n"
            "  ticks per beat 12, beats per measure 4, 9 voices, basic tempo 96.00\n"
            "  length: 480 ticks, 10 measures, 25.079 seconds\n");
  const fixture::ProgramRun json = fixture::run_tuneweld(dir.path(), {"example", "/bexample", "--json"});
  const nlohmann::json info = nlohmann::json::parse(json.output);
  int notes = 0;
  for (const nlohmann::json& voice : info["voices"]) {
    notes += voice["notes"].get<int>();
    for (const nlohmann::json& instrument : voice["instruments"]) EXPECT_TRUE(instrument["in_bank"].get<bool>());
  }
  // Every note on of the converted file, counted by an independent reader.
  ASSERT_EQ(fixture::run_tuneweld(dir.path(), {"example", "/bexample", "-q"}).status, 0);
  const fixture::ProgramRun csv = fixture::run_program(dir.path(), {"/usr/bin/midicsv", "example.mdi"});
  int note_ons = 0;
  for (std::size_t at = 0; (at = csv.output.find("Note_on_c", at)) != std::string::npos; ++at) ++note_ons;
  EXPECT_EQ(note_ons, notes);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"example.bnk", "example.mdi", "example.rol"}));
}

}  // namespace
