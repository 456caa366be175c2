// The program as today's users drive it: the warnings at the end of a run,
// --quiet, several songs with --each, the MIDI file on standard output and
// the song summary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fixture/bank_builder.h"
#include "fixture/files.h"
#include "fixture/messages.h"
#include "fixture/song_builder.h"

namespace {

using fixture::ONE_MEASURE_PROGRESS;

fixture::Bank piano_bank() {
  fixture::Bank bank;
  bank.instruments = {{"PIANO1", fixture::parameters(1)}};
  return bank;
}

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
    "tuneweld: warning: the bank lacks the instrument ORGAN: 1 change not written\n"
    "tuneweld: warning: the bank lacks the instrument BRASS: 2 changes not written\n"
    "tuneweld: warning: voice 1: 2 notes start at velocity 0, before any volume change\n"
    "tuneweld: warning: voice 2: 1 note starts at velocity 0, before any volume change\n"
    "tuneweld: warning: 6 events of voices 9 and 10 not written: the song uses nine voices\n";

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
  for (int16_t i = 0; i < 70; ++i) song.voice(0).instruments.push_back({i, "N" + std::to_string(i)});
  const fixture::Converted c = fixture::convert(song, piano_bank(), {});
  EXPECT_EQ(c.run.status, 0);
  std::string expected;
  for (int i = 0; i < 64; ++i) {
    expected += "tuneweld: warning: the bank lacks the instrument N" + std::to_string(i) +
                ": 1 change not written\n";
  }
  expected += "tuneweld: warning: the bank lacks more instruments: 6 other changes not written\n";
  EXPECT_EQ(c.run.errors, expected);
}

// Failures are still told under --quiet; a parse warning is not.
TEST(Warnings, QuietKeepsFailuresAndDropsCommandLineWarnings) {
  fixture::TempDir dir;
  dir.write("STANDARD.BNK", piano_bank().bytes());
  const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), {"-q", "/B", "nosuch"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, fixture::BANK_MESSAGE);
  EXPECT_EQ(run.errors, "tuneweld: .BNK: No such file or directory\n");

  const fixture::ProgramRun loud = fixture::run_tuneweld(dir.path(), {"/B", "nosuch"});
  EXPECT_EQ(loud.errors,
            "tuneweld: warning: /B has an empty value; the value follows the letter: /Bname, or --bank name\n"
            "tuneweld: .BNK: No such file or directory\n");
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
  // progress of the others.
  const std::string& p = ONE_MEASURE_PROGRESS;
  EXPECT_EQ(run.output, p + p + fixture::READ_MESSAGE + fixture::SONG_MESSAGE + p);
  EXPECT_EQ(run.errors,
            "tuneweld: broken.rol: cut short at byte 150\n"
            "tuneweld: nosuch.ROL: No such file or directory\n"
            "tuneweld: a.c.rol: not converted: its output a.mdi is that of a.b.rol\n"
            "tuneweld: converted 3 of 6 songs; failed: broken.rol (cut short at byte 150), "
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
    EXPECT_EQ(piped.run.errors, "tuneweld: warning: voice 3: 1 note starts at velocity 0, before any volume change\n");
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
