// The General MIDI file of one track per voice (--tracks), through the real
// program: the command line, a whole small file byte for byte, songs of
// every shape checked against their --gm file by tests/tools/tracks_check.py
// (each voice's events in its own track on its channel, every track ended at
// the song's end, and the tracks merged back by time equal to the --gm
// file's events), the other options, a song read through windows, the
// example, and a render with FluidSynth.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "fixture/bank_builder.h"
#include "fixture/files.h"
#include "fixture/midi_bytes.h"
#include "fixture/song_builder.h"
#include "fixture/tools.h"

namespace {

using fixture::PYTHON;
using fixture::FLUIDSYNTH;
using fixture::SOUND_FONT;
using fixture::WAV_LEVEL;
using fixture::joined;

using fixture::Bytes;

const std::string TRACKS_CHECK = std::string(TUNEWELD_SOURCE_DIR) + "/tests/tools/tracks_check.py";

fixture::Bank small_bank() {
  fixture::Bank bank;
  bank.instruments = {{"PIANO1", fixture::parameters(1)}, {"ORGAN", fixture::parameters(2)}};
  return bank;
}

// The header chunk of a file of `tracks` tracks at 420 ticks a quarter.
Bytes tracks_header(uint8_t tracks) { return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, tracks, 0x01, 0xA4}; }
Bytes track_chunk(const Bytes& events) {
  return fixture::concat({fixture::track_start(static_cast<uint32_t>(events.size())), events});
}

// The song written into a folder with the bank, converted there with --gm
// into SONG.MID and then with --tracks and `options` into TRACKS.MID; both
// runs must succeed.
struct Pair {
  std::unique_ptr<fixture::TempDir> dir = std::make_unique<fixture::TempDir>();
  fixture::ProgramRun gm;
  fixture::ProgramRun tracks;
};

Pair convert_both(const fixture::Song& song, std::vector<std::string> options = {}) {
  Pair pair;
  pair.dir->write("SONG.ROL", song.bytes());
  pair.dir->write("STANDARD.BNK", small_bank().bytes());
  pair.gm = fixture::run_tuneweld(pair.dir->path(), {"song", "--gm"});
  EXPECT_EQ(pair.gm.status, 0) << pair.gm.output << pair.gm.errors;
  options.insert(options.begin(), {"song", "--tracks", "/OTRACKS.MID"});
  pair.tracks = fixture::run_tuneweld(pair.dir->path(), options);
  EXPECT_EQ(pair.tracks.status, 0) << pair.tracks.output << pair.tracks.errors;
  return pair;
}

// tracks_check.py on the pair: its line for each track; it must find nothing
// wrong.
std::string checked_tracks(const std::string& folder, const std::string& gm_file, const std::string& tracks_file) {
  const fixture::ProgramRun run = fixture::run_program(folder, {PYTHON, TRACKS_CHECK, gm_file, tracks_file});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  return run.output;
}

// ---- The command line ----

TEST(GmTracksCommandLine, TracksWithOrWithoutGmAndTheMap) {
  struct Case {
    std::vector<std::string> arguments;
    tuneweld::RenditionKind rendition;
    std::optional<std::string> map;
  };
  using Kind = tuneweld::RenditionKind;
  const std::vector<Case> cases = {
      {{"song", "--tracks"}, Kind::GeneralMidiTracks, std::nullopt},
      {{"--gm", "song", "--tracks"}, Kind::GeneralMidiTracks, std::nullopt},
      {{"--tracks", "--gm", "song"}, Kind::GeneralMidiTracks, std::nullopt},  // a later --gm keeps it
      {{"--tracks", "song", "--gm-map=x.map"}, Kind::GeneralMidiTracks, "x.map"},
      {{"--gm-map", "x.map", "--tra", "song"}, Kind::GeneralMidiTracks, "x.map"},  // shortened
      {{"song", "--gm"}, Kind::GeneralMidi, std::nullopt},
  };
  for (const Case& c : cases) {
    const tuneweld::CommandLine line = tuneweld::read_command_line(c.arguments);
    EXPECT_EQ(line.action, tuneweld::CommandLineAction::Convert);
    EXPECT_EQ(line.settings.rendition, c.rendition) << c.arguments[0] << " " << c.arguments[1];
    EXPECT_EQ(line.settings.gm_map_file, c.map);
    EXPECT_EQ(line.settings.file_name, "SONG");
  }
  const tuneweld::CommandLine valued = tuneweld::read_command_line({"song", "--tracks=2"});
  EXPECT_EQ(valued.action, tuneweld::CommandLineAction::Invalid);
  EXPECT_EQ(valued.error, "option '--tracks' takes no value; see tuneweld --help");
}

// ---- The file ----

// The --gm file of this song is in gm_rendition_test's WholeFileOfASmallSong:
// here its events are split into the conductor's track, voice 0's and the
// snare drum's, each closed at the song's end (tick 840).
TEST(GmTracks, WholeFileOfASmallSong) {
  fixture::Song song;
  song.ticks_per_beat = 4;
  song.sound_mode = 0;
  song.tempo = {{0, 1.0f}};
  song.voice(0).notes = {{60, 4}, {62, 4}};
  song.voice(0).instruments = {{0, "PIANO1"}};
  song.voice(7).notes = {{50, 2}};
  const fixture::Converted out = fixture::convert(song, small_bank(), {"--tracks"});
  ASSERT_EQ(out.run.status, 0) << out.run.errors;
  EXPECT_TRUE(out.dir->exists("SONG.MID"));
  EXPECT_FALSE(out.dir->exists("SONG.MDI"));
  EXPECT_EQ(out.output, fixture::concat({
                            tracks_header(3),
                            track_chunk(fixture::concat({
                                fixture::gm_system_on(),
                                fixture::track_name("SONG"),
                                fixture::time_signature(4),
                                fixture::tempo(0, 500000),
                                fixture::end_of_track(840),
                            })),
                            track_chunk(fixture::concat({
                                fixture::track_name("Voice 0: PIANO1"),
                                fixture::channel_setup(0, 1),
                                fixture::program_change(0, 0, 0),
                                fixture::note_on(0, 0, 60, 100),
                                fixture::note_off(420, 0, 60, 100),
                                fixture::note_on(0, 0, 62, 100),
                                fixture::note_off(420, 0, 62, 100),
                                fixture::end_of_track(),
                            })),
                            track_chunk(fixture::concat({
                                fixture::track_name("Voice 7: Snare drum"),
                                fixture::note_on(0, 9, 38, 127),
                                fixture::note_off(210, 9, 38, 127),
                                fixture::end_of_track(630),
                            })),
                        }));
  EXPECT_EQ(out.run.errors, "");
}

struct SongCase {
  const char* label;
  fixture::Song song;
  std::vector<std::string> tracks;  // tracks_check.py's lines
};

fixture::Song every_voice(uint8_t sound_mode) {
  fixture::Song song;
  song.ticks_per_beat = 6;
  song.sound_mode = sound_mode;
  song.basic_tempo = 90.0f;
  song.tempo = {{0, 1.0f}, {7, 1.5f}, {20, 0.75f}};
  const char* names[3] = {"PIANO1", "ORGAN", "NOSUCH"};
  for (int v = 0; v < 11; ++v) {
    fixture::Voice& voice = song.voice(v);
    for (int i = 0; i < 8; ++i) {
      const int16_t note = static_cast<int16_t>(i % 4 == 3 ? 0 : 48 + (v * 5 + i * 7) % 36);  // a rest a while
      voice.notes.push_back({note, static_cast<int16_t>(1 + (v + i) % 4)});
    }
    voice.instruments = {{0, names[v % 3]}, {static_cast<int16_t>(5 + v), names[(v + 1) % 3]}};
    voice.volumes = {{0, 0.5f + 0.04f * static_cast<float>(v)}, {4, 0.25f}, {9, 1.0f}};
    voice.pitches = {{2, 1.25f}, {static_cast<int16_t>(3 + v), 1.0f}};
  }
  return song;
}

std::vector<SongCase> song_cases() {
  std::vector<SongCase> cases;
  cases.push_back({"eleven voices, every kind of event", every_voice(0),
                   {"track 1 SONG channel=-", "track 2 Voice 0: PIANO1 channel=0", "track 3 Voice 1: ORGAN channel=1",
                    "track 4 Voice 2: NOSUCH channel=2", "track 5 Voice 3: PIANO1 channel=3",
                    "track 6 Voice 4: ORGAN channel=4", "track 7 Voice 5: NOSUCH channel=5",
                    "track 8 Voice 6: Bass drum channel=9", "track 9 Voice 7: Snare drum channel=9",
                    "track 10 Voice 8: Tom-tom channel=9", "track 11 Voice 9: Cymbal channel=9",
                    "track 12 Voice 10: Hi-hat channel=9"}});
  cases.push_back({"nine voices leave out voices 9 and 10", every_voice(1),
                   {"track 1 SONG channel=-", "track 2 Voice 0: PIANO1 channel=0", "track 3 Voice 1: ORGAN channel=1",
                    "track 4 Voice 2: NOSUCH channel=2", "track 5 Voice 3: PIANO1 channel=3",
                    "track 6 Voice 4: ORGAN channel=4", "track 7 Voice 5: NOSUCH channel=5",
                    "track 8 Voice 6: PIANO1 channel=6", "track 9 Voice 7: ORGAN channel=7",
                    "track 10 Voice 8: NOSUCH channel=8"}});
  {
    // Voice 6's drum notes are all silent, voice 2 has no notes: neither
    // writes an event. Voice 3 has no instrument; voice 9 sounds once.
    fixture::Song song;
    song.ticks_per_beat = 4;
    song.voice(2).instruments = {{0, "ORGAN"}};
    song.voice(3).notes = {{60, 2}, {0, 2}, {64, 4}};
    song.voice(6).notes = {{40, 2}, {40, 2}};
    song.voice(6).volumes = {{0, 0.0f}};
    song.voice(9).notes = {{0, 6}, {50, 1}};
    cases.push_back({"voices that write nothing get no track", song,
                     {"track 1 SONG channel=-", "track 2 Voice 3 channel=3", "track 3 Voice 9: Cymbal channel=9"}});
  }
  {
    // The basic tempo before a later first tempo event; a closing rest on
    // one voice and a longer note track on another set the end.
    fixture::Song song;
    song.ticks_per_beat = 4;
    song.sound_mode = 1;
    song.tempo = {{3, 2.0f}};
    song.voice(0).notes = {{60, 4}, {0, 8}};
    song.voice(0).instruments = {{2, "PIANO1"}};
    song.voice(4).notes = {{62, 2}, {0, 18}};
    song.voice(4).pitches = {{1, 0.5f}};
    cases.push_back({"the opening tempo and the song's end", song,
                     {"track 1 SONG channel=-", "track 2 Voice 0: PIANO1 channel=0", "track 3 Voice 4 channel=4"}});
  }
  {
    fixture::Song song;
    song.tempo = {{0, 1.0f}, {96, 2.0f}};
    song.voice(1).instruments = {{0, "PIANO1"}};
    cases.push_back({"a song without notes: the conductor's track alone", song, {"track 1 SONG channel=-"}});
  }
  return cases;
}

TEST(GmTracks, EachVoiceInItsTrackAndTheTracksMergeIntoTheGmFile) {
  for (const SongCase& c : song_cases()) {
    SCOPED_TRACE(c.label);
    const Pair pair = convert_both(c.song);
    EXPECT_EQ(checked_tracks(pair.dir->path(), "SONG.MID", "TRACKS.MID"), joined(c.tracks));
    // The same progress and warnings as --gm's.
    EXPECT_EQ(pair.tracks.output, pair.gm.output);
    EXPECT_EQ(pair.tracks.errors, pair.gm.errors);
  }
}

// The checker itself finds a track out of place, a wrong end and an event
// that differs: a --gm file checked against a --tracks file of another song.
TEST(GmTracks, TheCheckerFindsWhatDiffers) {
  fixture::Song song;
  song.ticks_per_beat = 4;
  song.voice(0).notes = {{60, 4}};
  song.voice(1).notes = {{62, 4}};
  const Pair pair = convert_both(song);
  fixture::Song longer = song;
  longer.voice(1).notes = {{62, 4}, {63, 2}};
  pair.dir->write("LONGER.ROL", longer.bytes());
  ASSERT_EQ(fixture::run_tuneweld(pair.dir->path(), {"longer", "--tracks"}).status, 0);
  const fixture::ProgramRun run =
      fixture::run_program(pair.dir->path(), {PYTHON, TRACKS_CHECK, "SONG.MID", "LONGER.MID"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("track 1: End of track at 630, the song ends at 420"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("tick 420: missing {}, extra {'note_on channel=1 note=63 velocity=100 time=0': 1}"),
            std::string::npos)
      << run.errors;
  // A format-0 file where the tracks should be.
  const fixture::ProgramRun same =
      fixture::run_program(pair.dir->path(), {PYTHON, TRACKS_CHECK, "SONG.MID", "SONG.MID"});
  EXPECT_EQ(same.status, 1);
  EXPECT_NE(same.errors.find("SONG.MID: format 0, not 1"), std::string::npos) << same.errors;
}

// ---- The other options ----

TEST(GmTracks, CombinesWithEveryOtherOption) {
  fixture::Song song;
  song.ticks_per_beat = 4;
  song.voice(0).notes = {{60, 4}};
  song.voice(0).instruments = {{0, "MYLEAD"}};
  song.voice(0).pitches = {{1, 1.5f}};
  song.voice(8).notes = {{50, 2}};
  const Pair pair = convert_both(song);
  const fixture::TempDir& dir = *pair.dir;
  const Bytes file = dir.read("TRACKS.MID");

  // Without /O: the --gm file's name.
  dir.write("COPY.ROL", song.bytes());
  const fixture::ProgramRun named = fixture::run_tuneweld(dir.path(), {"--tracks", "copy"});
  EXPECT_EQ(named.status, 0);
  ASSERT_TRUE(dir.exists("COPY.MID"));
  EXPECT_FALSE(dir.exists("COPY.MDI"));

  const fixture::ProgramRun quiet = fixture::run_tuneweld(dir.path(), {"song", "--tracks", "-q", "-o", "Q.MID"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.output, "");
  EXPECT_EQ(quiet.errors, "");
  EXPECT_EQ(dir.read("Q.MID"), file);

  const fixture::ProgramRun piped = fixture::run_tuneweld(dir.path(), {"song", "--tracks", "--output", "-"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_TRUE(piped.output == std::string(file.begin(), file.end())) << piped.output.size() << " bytes";
  EXPECT_EQ(piped.errors, pair.gm.errors);

  // --each: every song its own file, named in its first track.
  const fixture::ProgramRun each = fixture::run_tuneweld(dir.path(), {"--each", "song", "copy", "--tracks", "-q"});
  EXPECT_EQ(each.status, 0) << each.errors;
  const Bytes copy = dir.read("COPY.MID");
  ASSERT_EQ(copy.size(), file.size());
  const Bytes copy_name = fixture::track_name("COPY");
  EXPECT_TRUE(std::search(copy.begin(), copy.end(), copy_name.begin(), copy_name.end()) != copy.end());

  // The map gives voice 0 its program in voice 0's track (an instrument the
  // bank lacks changes no program, so the bank holds it here).
  fixture::Bank with_mine = small_bank();
  with_mine.instruments.push_back({"MYLEAD", fixture::parameters(3)});
  dir.write("STANDARD.BNK", with_mine.bytes());
  dir.write("my.map", Bytes{'M', 'Y', 'L', 'E', 'A', 'D', ' ', '8', '1', '\n'});
  const fixture::ProgramRun mapped = fixture::run_tuneweld(dir.path(), {"song", "--tracks", "--gm-map", "my.map",
                                                                        "/OMAPPED.MID", "-q"});
  EXPECT_EQ(mapped.status, 0) << mapped.errors;
  const fixture::ProgramRun gm_mapped =
      fixture::run_tuneweld(dir.path(), {"song", "--gm-map", "my.map", "/OGMMAPPED.MID", "-q"});
  EXPECT_EQ(gm_mapped.status, 0);
  EXPECT_EQ(checked_tracks(dir.path(), "GMMAPPED.MID", "MAPPED.MID"),
            joined({"track 1 SONG channel=-", "track 2 Voice 0: MYLEAD channel=0",
                    "track 3 Voice 8: Tom-tom channel=9"}));
  const Bytes mapped_file = dir.read("MAPPED.MID");
  const Bytes program = fixture::program_change(0, 0, 80);
  EXPECT_TRUE(std::search(mapped_file.begin(), mapped_file.end(), program.begin(), program.end()) != mapped_file.end());

  // --info and --json tell the song as --gm does.
  for (const char* summary : {"--info", "--json"}) {
    const fixture::ProgramRun gm = fixture::run_tuneweld(dir.path(), {"song", "--gm", summary});
    const fixture::ProgramRun tracks = fixture::run_tuneweld(dir.path(), {"song", "--tracks", summary});
    EXPECT_EQ(tracks.status, 0);
    EXPECT_EQ(tracks.output, gm.output);
    EXPECT_EQ(tracks.errors, gm.errors);
  }
}

// The trace: the conductor's run shows the progress and each event's tick
// as --gm's does, with the bytes of its own events; each voice's track
// follows with its bytes alone. The file is the one written without it.
TEST(GmTracks, VerboseTraceShowsEveryTrack) {
  fixture::Song song;
  song.ticks_per_beat = 4;
  song.sound_mode = 1;
  song.tempo = {{0, 1.0f}};
  song.voice(0).notes = {{60, 4}};
  song.voice(0).instruments = {{0, "ORGAN"}};
  song.voice(2).notes = {{0, 2}, {62, 2}};
  const Pair pair = convert_both(song, {"/P"});
  EXPECT_EQ(pair.tracks.output,
            "GM on:  0 f0 5 7e 7f 9 1 f7 \n"
            "Track name:  0  4 \n"
            "Time signature:  0 ff 58 4 4 2 18 8 \n"
            "\nMeasure 1: \n"
            "t=0 t=0 Tempo (1.000000):  0 ff 51 3 7 a1 20 \n"
            "t=0 t=2 t=4 t=4 t=4 End of track \n"
            "\n"
            "Track name:  0  e \n"
            "Bend range:  0 b0 65 0 \n"
            "Bend range:  0 b0 64 0 \n"
            "Bend range:  0 b0 6 1 \n"
            "Bend range:  0 b0 26 0 \n"
            "Bend range:  0 b0 65 7f \n"
            "Bend range:  0 b0 64 7f \n"
            "Volume:  0 b0 7 7f \n"
            "Program:  0 c0 10 \n"
            "Note on:   0 90 3c 64 \n"
            "Note off: 83 24 80 3c 64 \n"
            "End of track \n"
            "Track name:  0  7 \n"
            "Bend range:  0 b2 65 0 \n"
            "Bend range:  0 b2 64 0 \n"
            "Bend range:  0 b2 6 1 \n"
            "Bend range:  0 b2 26 0 \n"
            "Bend range:  0 b2 65 7f \n"
            "Bend range:  0 b2 64 7f \n"
            "Volume:  0 b2 7 7f \n"
            "Note on:  81 52 92 3e 64 \n"
            "Note off: 81 52 82 3e 64 \n"
            "End of track \n");
  const fixture::ProgramRun plain = fixture::run_tuneweld(pair.dir->path(), {"song", "--tracks", "/OPLAIN.MID"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(pair.dir->read("PLAIN.MID"), pair.dir->read("TRACKS.MID"));
}

// ---- Songs that are read through windows, and the example ----

// Five voices of 8 000 short notes each take more than the read cache's
// 128 KiB: the
// streams read through windows of their own, and every run of the song
// loads it again from the start.
TEST(GmTracks, LongSongReadThroughWindows) {
  fixture::Song song;
  song.ticks_per_beat = 4;
  song.tempo = {{0, 1.0f}, {10000, 1.25f}};
  for (int v : {0, 3, 5, 6, 10}) {
    for (int i = 0; i < 8000; ++i) {
      song.voice(v).notes.push_back({static_cast<int16_t>(40 + (i * 3 + v) % 40), static_cast<int16_t>(1 + i % 2)});
    }
    song.voice(v).volumes = {{100, 0.5f}, {5000, 0.9f}};
  }
  ASSERT_GT(song.bytes().size(), std::size_t{160000});
  const Pair pair = convert_both(song, {"-q"});
  EXPECT_EQ(checked_tracks(pair.dir->path(), "SONG.MID", "TRACKS.MID"),
            joined({"track 1 SONG channel=-", "track 2 Voice 0 channel=0", "track 3 Voice 3 channel=3",
                    "track 4 Voice 5 channel=5", "track 5 Voice 6: Bass drum channel=9",
                    "track 6 Voice 10: Hi-hat channel=9"}));
}

// The example, checked against its --gm file, read by midicsv and smfsh
// (which saves it again as the same bytes), and rendered by FluidSynth to
// as long a sound, as loud, as the --gm file.
TEST(GmTracksExample, TheExampleInEveryToolAndInFluidSynth) {
  const std::string examples = std::string(TUNEWELD_SOURCE_DIR) + "/examples/";
  for (const std::string& tool : {FLUIDSYNTH, SOUND_FONT, PYTHON, WAV_LEVEL, std::string("/usr/bin/midicsv"),
                                  std::string("/usr/bin/smfsh"), examples + "example.rol"}) {
    ASSERT_EQ(::access(tool.c_str(), R_OK), 0) << tool << " is missing: run scripts/setup --test";
  }
  fixture::TempDir dir;
  std::filesystem::copy_file(examples + "example.rol", dir.at("example.rol"));
  std::filesystem::copy_file(examples + "example.bnk", dir.at("example.bnk"));
  ASSERT_EQ(fixture::run_tuneweld(dir.path(), {"example", "/bexample", "--gm", "-q"}).status, 0);
  ASSERT_EQ(fixture::run_tuneweld(dir.path(), {"example", "/bexample", "--tracks", "-q", "-o", "tracks.mid"}).status,
            0);
  const std::string lines = checked_tracks(dir.path(), "example.mid", "tracks.mid");
  EXPECT_EQ(lines.substr(0, lines.find('\n')), "track 1 example channel=-");
  const std::size_t track_count = static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
  EXPECT_GE(track_count, 3u);

  const fixture::ProgramRun csv = fixture::run_program(dir.path(), {"/usr/bin/midicsv", "tracks.mid", "tracks.csv"});
  EXPECT_EQ(csv.status, 0);
  EXPECT_EQ(csv.errors, "");
  const std::string text = fixture::read_text(dir.at("tracks.csv"));
  EXPECT_EQ(text.substr(0, text.find('\n')), "0, 0, Header, 1, " + std::to_string(track_count) + ", 420");
  const fixture::ProgramRun smf =
      fixture::run_program(dir.path(), {"/usr/bin/smfsh", "tracks.mid"}, "save again.mid\n");
  EXPECT_EQ(smf.status, 0);
  EXPECT_NE(smf.errors.find("format: 1 (several simultaneous tracks); number of tracks: " +
                            std::to_string(track_count) + "; division: 420 PPQN."),
            std::string::npos)
      << smf.errors;
  EXPECT_EQ(dir.read("again.mid"), dir.read("tracks.mid"));

  const auto render = [&](const std::string& midi, const std::string& wav) {
    const fixture::ProgramRun run =
        fixture::run_program(dir.path(), {FLUIDSYNTH, "-ni", "-q", "-F", wav, "-r", "44100", SOUND_FONT, midi});
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    return std::filesystem::file_size(dir.at(wav));
  };
  const auto gm_size = render("example.mid", "gm.wav");
  EXPECT_GT(gm_size, 44100u * 4u) << "a second of sound at least";
  EXPECT_EQ(render("tracks.mid", "tracks.wav"), gm_size);
  const auto level = [&](const std::string& wav) {
    const fixture::ProgramRun run = fixture::run_program(dir.path(), {PYTHON, WAV_LEVEL, wav, "0", "1000"});
    EXPECT_EQ(run.status, 0) << run.errors;
    return std::stod(run.output);
  };
  EXPECT_NEAR(level("tracks.wav"), level("gm.wav"), 0.1);
}

}  // namespace
