// The converter's output read back by MIDI tools that share no code with it:
// the mido library (through tests/tools/mido_dump.py), midicsv with csvmidi,
// and the libsmf shell smfsh. Each fixture song's events are written out here
// by hand from the song's description, in the line format of mido_dump.py.
//
// mido accepts a track length that stops short on a message boundary, and a
// track without End of track, so the track length field and the place of End
// of track are checked from the bytes too.
// The tools come from Debian's packages (scripts/setup installs them); a tool
// that is missing fails the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fixture/bank_builder.h"
#include "fixture/files.h"
#include "fixture/midi_bytes.h"
#include "fixture/song_builder.h"
#include "fixture/tools.h"

namespace {

using fixture::PYTHON;
using fixture::MIDO_DUMP;

const std::string MIDICSV = "/usr/bin/midicsv";
const std::string CSVMIDI = "/usr/bin/csvmidi";
const std::string SMFSH = "/usr/bin/smfsh";
const std::string TIMEOUT = "/usr/bin/timeout";
// midicsv can loop on a broken file; no tool may take longer than this.
const char* const TOOL_SECONDS = "60";

// Runs `command` (its first word an absolute path) in `folder` under the
// time limit; the status is 124 when the time ran out.
fixture::ProgramRun run_tool(const std::string& folder, const std::vector<std::string>& command,
                             const std::string& input = "") {
  std::vector<std::string> words = {TIMEOUT, TOOL_SECONDS};
  words.insert(words.end(), command.begin(), command.end());
  return fixture::run_program(folder, words, input);
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// ---- Expected lines, in the words of mido_dump.py ----

std::string format(const char* pattern, long a, long b = 0, long c = 0, long d = 0) {
  char line[160];
  std::snprintf(line, sizeof line, pattern, a, b, c, d);
  return line;
}

std::string on(long delta, long channel, long note, long velocity) {
  return format("%ld note_on channel=%ld note=%ld velocity=%ld", delta, channel, note, velocity);
}

std::string off(long delta, long channel, long note, long velocity) {
  return format("%ld note_off channel=%ld note=%ld velocity=%ld", delta, channel, note, velocity);
}

// Channel pressure, the way volume travels.
std::string pressure(long delta, long channel, long value) {
  return format("%ld aftertouch channel=%ld value=%ld", delta, channel, value);
}

// mido counts the bend from the centre: 00 40 is 0, 00 00 is -8192, 7F 7F is 8191.
std::string bend(long delta, long channel, long pitch) {
  return format("%ld pitchwheel channel=%ld pitch=%ld", delta, channel, pitch);
}

std::string tempo(long delta, long microseconds) {
  return format("%ld set_tempo tempo=%ld", delta, microseconds);
}

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t b : bytes) {
    char two[4];
    std::snprintf(two, sizeof two, "%02X", b);
    if (!text.empty()) text += ' ';
    text += two;
  }
  return text;
}

// A sequencer-specific event of ours: the manufacturer 00 00 3F, then `record`.
std::string record(long delta, const std::vector<uint8_t>& record_bytes) {
  std::vector<uint8_t> data = {0x00, 0x00, 0x3F};
  data.insert(data.end(), record_bytes.begin(), record_bytes.end());
  return format("%ld sequencer_specific data=[", delta) + hex(data) + "]";
}

std::string mode(uint8_t eleven_voices) { return record(0, {0x00, 0x02, eleven_voices}); }

std::string range(uint8_t semitones) { return record(0, {0x00, 0x03, semitones}); }

std::string instrument(long delta, uint8_t voice, const fixture::Parameters& parameters) {
  std::vector<uint8_t> bytes = {0x00, 0x01, voice};
  bytes.insert(bytes.end(), parameters.begin(), parameters.end());
  return record(delta, bytes);
}

const std::string END_OF_TRACK = "0 end_of_track";
const std::string HEADER = "header type=0 ticks_per_beat=420 tracks=1";

// ---- midicsv's CSV, told in the same words ----

std::vector<std::string> csv_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ',')) {
    const std::size_t first = field.find_first_not_of(' ');
    fields.push_back(first == std::string::npos ? "" : field.substr(first));
  }
  return fields;
}

// Every CSV record as the mido_dump.py line for the same event; a record of
// another kind, or one that does not add up, becomes a line that matches
// nothing.
std::vector<std::string> csv_as_dump_lines(const std::string& csv) {
  std::vector<std::string> lines;
  long previous_time = 0;
  for (const std::string& text : split_lines(csv)) {
    const std::vector<std::string> f = csv_fields(text);
    if (f.size() < 3) {
      lines.push_back("csv record: " + text);
      continue;
    }
    const std::string& type = f[2];
    if (type == "Header" && f.size() == 6) {
      lines.push_back("header type=" + f[3] + " ticks_per_beat=" + f[5] + " tracks=" + f[4]);
      continue;
    }
    if (type == "End_of_file") continue;
    if (type == "Start_track") {
      lines.push_back("track");
      previous_time = 0;
      continue;
    }
    const long time = std::stol(f[1]);
    const std::string delta = std::to_string(time - previous_time) + " ";
    previous_time = time;
    if ((type == "Note_on_c" || type == "Note_off_c") && f.size() == 6) {
      lines.push_back(delta + (type == "Note_on_c" ? "note_on" : "note_off") + " channel=" + f[3] +
                      " note=" + f[4] + " velocity=" + f[5]);
    } else if (type == "Channel_aftertouch_c" && f.size() == 5) {
      lines.push_back(delta + "aftertouch channel=" + f[3] + " value=" + f[4]);
    } else if (type == "Pitch_bend_c" && f.size() == 5) {
      lines.push_back(delta + "pitchwheel channel=" + f[3] +
                      " pitch=" + std::to_string(std::stol(f[4]) - 8192));
    } else if (type == "Tempo" && f.size() == 4) {
      lines.push_back(delta + "set_tempo tempo=" + f[3]);
    } else if (type == "Sequencer_specific" && f.size() >= 4 &&
               std::stoul(f[3]) == f.size() - 4) {
      std::vector<uint8_t> data;
      for (std::size_t i = 4; i < f.size(); ++i) data.push_back(static_cast<uint8_t>(std::stoul(f[i])));
      lines.push_back(delta + "sequencer_specific data=[" + hex(data) + "]");
    } else if (type == "End_track" && f.size() == 3) {
      lines.push_back(delta + "end_of_track");
    } else {
      lines.push_back("csv record: " + text);
    }
  }
  return lines;
}

// ---- Checks shared by every converted file ----

void require_tools() {
  for (const std::string& tool : {PYTHON, MIDO_DUMP, MIDICSV, CSVMIDI, SMFSH, TIMEOUT}) {
    ASSERT_EQ(::access(tool.c_str(), R_OK), 0) << tool << " is missing: run scripts/setup";
  }
  fixture::TempDir dir;
  const fixture::ProgramRun mido = run_tool(dir.path(), {PYTHON, "-c", "import mido"});
  ASSERT_EQ(mido.status, 0) << PYTHON << " cannot import mido (python3-mido; run scripts/setup)\n"
                            << mido.errors;
}

// The framing read straight from the bytes: the fixed header chunk, a track
// length that counts every byte after its field, and End of track at the end.
void expect_sound_framing(const std::vector<uint8_t>& bytes) {
  ASSERT_GE(bytes.size(), 22u + 4u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 22),
            fixture::concat({fixture::header_chunk(), fixture::track_start(static_cast<uint32_t>(bytes.size() - 22))}))
      << "the header chunk, and the track length field against the file size";
  const std::vector<uint8_t> end(bytes.end() - 4, bytes.end());
  EXPECT_EQ(end, (std::vector<uint8_t>{0x00, 0xFF, 0x2F, 0x00}));
}

// mido's reading of the file, one line a message.
std::vector<std::string> mido_reading(const std::string& folder, const std::string& file) {
  const fixture::ProgramRun run = run_tool(folder, {PYTHON, MIDO_DUMP, file});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  return split_lines(run.output);
}

// midicsv turns the file into CSV without a complaint, csvmidi -x (a status
// byte on every event, as our writer does) turns the CSV back into the very
// same bytes, and the CSV tells the events that `expected` lists.
void expect_csv_round_trip(const std::string& folder, const std::string& file,
                           const std::vector<uint8_t>& bytes, const std::vector<std::string>& expected) {
  const fixture::ProgramRun to_csv = run_tool(folder, {MIDICSV, file, "events.csv"});
  ASSERT_EQ(to_csv.status, 0) << "midicsv: " << to_csv.errors;
  EXPECT_EQ(to_csv.errors, "");
  const std::string csv = fixture::read_text(folder + "/events.csv");
  EXPECT_EQ(join_lines(csv_as_dump_lines(csv)), join_lines(expected)) << "midicsv wrote:\n" << csv;

  const fixture::ProgramRun to_midi = run_tool(folder, {CSVMIDI, "-x", "events.csv", "rebuilt.mid"});
  ASSERT_EQ(to_midi.status, 0) << "csvmidi: " << to_midi.errors;
  EXPECT_EQ(to_midi.errors, "");
  const std::string rebuilt = fixture::read_text(folder + "/rebuilt.mid");
  EXPECT_TRUE(rebuilt == std::string(bytes.begin(), bytes.end()))
      << "csvmidi -x rebuilt " << rebuilt.size() << " bytes, the converter wrote " << bytes.size();
}

// smfsh loads the file, counts `event_count` events (End of track included)
// and saves it again as the same bytes. smfsh writes its own progress lines
// on standard error; any further line there is a complaint of libsmf.
void expect_smfsh_clean(const std::string& folder, const std::string& file,
                        const std::vector<uint8_t>& bytes, std::size_t event_count) {
  const fixture::ProgramRun run = run_tool(folder, {SMFSH, file}, "save resaved.mid\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "File '" + file + "' loaded.\n"
                        "format: 0 (single track); number of tracks: 1; division: 420 PPQN.\n"
                        "Track number 1 selected; it contains " + std::to_string(event_count) +
                        " events.\n"
                        "File 'resaved.mid' saved.\n"
                        "Good bye.\n");
  const std::string resaved = fixture::read_text(folder + "/resaved.mid");
  EXPECT_TRUE(resaved == std::string(bytes.begin(), bytes.end()))
      << "smfsh saved " << resaved.size() << " bytes, the converter wrote " << bytes.size();
}

// ---- The fixture songs ----

struct Case {
  std::string name;
  fixture::Song song;
  fixture::Bank bank;
  std::vector<std::string> options;  // after the song's name
  std::vector<std::string> events;   // what mido must report after "track"
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

struct BankEntry {
  const char* name;
  uint8_t seed;
};
const BankEntry BANK[3] = {{"PIANO1", 1}, {"FLUTE", 2}, {"DRUMS", 3}};

fixture::Bank three_instrument_bank() {
  fixture::Bank bank;
  for (const BankEntry& e : BANK) bank.instruments.push_back({e.name, fixture::parameters(e.seed)});
  return bank;
}

// Every kind of event on every voice, at 4 ticks a beat (one song tick is 105
// output ticks): at tick 0 an instrument change, the song's tempo and a note
// (48 + voice) whose velocity comes from a volume of 1.0 at the same tick; at
// tick 2 a volume of 0.5 (pressure 63), a bend of 1.5 (00 60) and a doubled
// tempo; voice 9 alone bends again at tick 3 (0.5, 00 20); every note ends at
// tick 4. With nine voices, voices 9 and 10 are dropped, and the time of the
// dropped bend at tick 3 moves into the first note off.
Case every_kind_on_every_voice(uint8_t sound_mode) {
  Case c;
  c.name = sound_mode == 0 ? "EveryKindElevenVoices" : "EveryKindNineVoicesRange12";
  c.song.ticks_per_beat = 4;
  c.song.sound_mode = sound_mode;
  c.song.basic_tempo = 120.0f;
  c.song.tempo = {{0, 1.0f}, {2, 2.0f}};
  for (int v = 0; v < 11; ++v) {
    fixture::Voice& voice = c.song.voice(v);
    voice.notes = {{static_cast<int16_t>(48 + v), 4}};
    voice.instruments = {{0, BANK[v % 3].name}};
    voice.volumes = {{0, 1.0f}, {2, 0.5f}};
    voice.pitches = {{2, 1.5f}};
  }
  c.song.voice(9).pitches.push_back({3, 0.5f});
  c.bank = three_instrument_bank();
  if (sound_mode != 0) c.options = {"/R12"};

  const int voices = sound_mode == 0 ? 11 : 9;
  c.events = {mode(sound_mode == 0 ? 1 : 0), range(sound_mode == 0 ? 1 : 12)};
  for (int v = 0; v < voices; ++v) {
    c.events.push_back(instrument(0, static_cast<uint8_t>(v), fixture::parameters(BANK[v % 3].seed)));
  }
  c.events.push_back(tempo(0, 500000));
  for (int v = 0; v < voices; ++v) c.events.push_back(on(0, v, 48 + v, 127));
  for (int v = 0; v < voices; ++v) c.events.push_back(pressure(v == 0 ? 210 : 0, v, 63));
  for (int v = 0; v < voices; ++v) c.events.push_back(bend(0, v, 4096));
  c.events.push_back(tempo(0, 250000));
  if (sound_mode == 0) c.events.push_back(bend(105, 9, -4096));
  const long first_off_delta = sound_mode == 0 ? 105 : 210;
  for (int v = 0; v < voices; ++v) c.events.push_back(off(v == 0 ? first_off_delta : 0, v, 48 + v, 127));
  c.events.push_back(END_OF_TRACK);
  return c;
}

// Values outside the ranges of MIDI data bytes and of the tempo field, with
// `basic_tempo` 3.0 (one song tick is 105 output ticks):
// voice 0 plays 60 and 62 for 4 ticks; volume 1.5 at tick 0 (velocity 190,
// clamped to 127), 1.5 at tick 1 (pressure 127), -0.5 at tick 2 (pressure 0,
// and velocity 0 for the note at tick 4); bend 2.0 at tick 1 (7F 7F) and -1.0
// at tick 3 (00 00).
// voice 1 plays note 200 (clamped to 127) and note -5 (clamped to 0) for 2
// ticks each, at volume 1.0.
// tempo 1.0 at tick 1 (20000000 microseconds, beyond 24 bits: FF FF FF), 0.0
// at tick 2 (no tempo: FF FF FF) and 40.0 at tick 3 (120 a minute: 500000).
Case clamped_values() {
  Case c;
  c.name = "ClampedValues";
  c.song.ticks_per_beat = 4;
  c.song.basic_tempo = 3.0f;
  c.song.tempo = {{1, 1.0f}, {2, 0.0f}, {3, 40.0f}};
  c.song.voice(0).notes = {{60, 4}, {62, 4}};
  c.song.voice(0).volumes = {{0, 1.5f}, {1, 1.5f}, {2, -0.5f}};
  c.song.voice(0).pitches = {{1, 2.0f}, {3, -1.0f}};
  c.song.voice(1).notes = {{200, 2}, {-5, 2}};
  c.song.voice(1).volumes = {{0, 1.0f}};
  c.bank = three_instrument_bank();
  c.events = {
      mode(1),
      range(1),
      on(0, 0, 60, 127),
      on(0, 1, 127, 127),
      pressure(105, 0, 127),
      bend(0, 0, 8191),
      tempo(0, 0xFFFFFF),
      off(105, 1, 127, 127),
      pressure(0, 0, 0),
      tempo(0, 0xFFFFFF),
      on(0, 1, 0, 127),
      bend(105, 0, -8192),
      tempo(0, 500000),
      off(105, 0, 60, 127),
      off(0, 1, 0, 127),
      on(0, 0, 62, 0),
      off(420, 0, 62, 0),
      END_OF_TRACK,
  };
  return c;
}

// Gaps wider than 32767 output ticks, at one tick a beat (one song tick is 420
// output ticks), in the nine-voice mode: voice 0 bends to the centre at tick
// 0, rests for 100 ticks and then holds note 60 for 32000 ticks (13440000
// output ticks, a four-byte delta). Voice 9, dropped, plays from tick 0 to
// tick 50, so the 42000 ticks before the note on arrive in two pieces.
Case wide_deltas() {
  Case c;
  c.name = "WideDeltas";
  c.song.ticks_per_beat = 1;
  c.song.sound_mode = 1;
  c.song.voice(0).notes = {{0, 100}, {60, 32000}};
  c.song.voice(0).volumes = {{100, 1.0f}};
  c.song.voice(0).pitches = {{0, 1.0f}};
  c.song.voice(9).notes = {{61, 50}};
  c.bank = three_instrument_bank();
  c.events = {
      mode(0), range(1), bend(0, 0, 0), on(42000, 0, 60, 127), off(13440000, 0, 60, 127), END_OF_TRACK,
  };
  return c;
}

std::vector<Case> cases() {
  return {every_kind_on_every_voice(0), every_kind_on_every_voice(1), clamped_values(), wide_deltas()};
}

// A fixture song converted by the program, in a folder of its own.
fixture::Converted convert(const Case& c) {
  fixture::Converted result = fixture::convert(c.song, c.bank, c.options);
  EXPECT_EQ(result.run.status, 0) << result.run.output << result.run.errors;
  return result;
}

std::vector<std::string> with_header(const std::vector<std::string>& events) {
  std::vector<std::string> lines = {HEADER, "track"};
  lines.insert(lines.end(), events.begin(), events.end());
  return lines;
}

class IndependentParsers : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(require_tools()); }
};

TEST_P(IndependentParsers, TrackLengthAndEndOfTrackAreSound) {
  const fixture::Converted out = convert(GetParam());
  ASSERT_FALSE(out.output.empty());
  expect_sound_framing(out.output);
}

TEST_P(IndependentParsers, MidoReportsExactlyTheEventsWritten) {
  const fixture::Converted out = convert(GetParam());
  ASSERT_FALSE(out.output.empty());
  EXPECT_EQ(join_lines(mido_reading(out.dir->path(), "SONG.MDI")), join_lines(with_header(GetParam().events)));
}

TEST_P(IndependentParsers, MidicsvTellsTheSameEventsAndCsvmidiRebuildsTheBytes) {
  const fixture::Converted out = convert(GetParam());
  ASSERT_FALSE(out.output.empty());
  expect_csv_round_trip(out.dir->path(), "SONG.MDI", out.output, with_header(GetParam().events));
}

TEST_P(IndependentParsers, SmfshLoadsAndSavesWithoutComplaint) {
  const fixture::Converted out = convert(GetParam());
  ASSERT_FALSE(out.output.empty());
  expect_smfsh_clean(out.dir->path(), "SONG.MDI", out.output, GetParam().events.size());
}

// The General MIDI rendition of every song reads cleanly in every tool: mido
// in its strict mode, midicsv and back through csvmidi to the same bytes,
// and smfsh. What the events are is the rendition's own tests' concern.
void expect_every_tool_accepts(const std::string& folder, const std::string& file, const std::vector<uint8_t>& bytes) {
  expect_sound_framing(bytes);
  const std::vector<std::string> lines = mido_reading(folder, file);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], HEADER);

  const fixture::ProgramRun to_csv = run_tool(folder, {MIDICSV, file, "events.csv"});
  ASSERT_EQ(to_csv.status, 0) << "midicsv: " << to_csv.errors;
  EXPECT_EQ(to_csv.errors, "");
  const fixture::ProgramRun to_midi = run_tool(folder, {CSVMIDI, "-x", "events.csv", "rebuilt.mid"});
  ASSERT_EQ(to_midi.status, 0) << "csvmidi: " << to_midi.errors;
  EXPECT_EQ(to_midi.errors, "");
  const std::string rebuilt = fixture::read_text(folder + "/rebuilt.mid");
  EXPECT_TRUE(rebuilt == std::string(bytes.begin(), bytes.end()))
      << "csvmidi -x rebuilt " << rebuilt.size() << " bytes, the converter wrote " << bytes.size();

  expect_smfsh_clean(folder, file, bytes, lines.size() - 2);
}

TEST_P(IndependentParsers, GmRenditionReadsCleanlyInEveryTool) {
  std::vector<std::string> options = GetParam().options;
  options.push_back("--gm");
  const fixture::Converted out = fixture::convert(GetParam().song, GetParam().bank, options);
  ASSERT_EQ(out.run.status, 0) << out.run.output << out.run.errors;
  ASSERT_TRUE(out.dir->exists("SONG.MID"));
  expect_every_tool_accepts(out.dir->path(), "SONG.MID", out.output);
}

INSTANTIATE_TEST_SUITE_P(Songs, IndependentParsers, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// ---- The example song of examples/ ----

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string word_after(const std::string& line, const std::string& key) {
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const std::size_t start = at + key.size();
  return line.substr(start, line.find(' ', start) - start);
}

// The example's events are not listed here by hand; instead every tool must
// read it cleanly, mido and midicsv must tell the same events, and what they
// tell must have the shape of our output: the two settings records first, only
// the kinds of event the converter writes, on channels 0 to 10, each note off
// ending a note that sounds with the same number and velocity, and End of
// track once, at the end.
TEST(IndependentParsersExample, ExampleSongReadsCleanlyInEveryTool) {
  ASSERT_NO_FATAL_FAILURE(require_tools());
  const std::string examples = std::string(TUNEWELD_SOURCE_DIR) + "/examples/";
  if (!std::filesystem::exists(examples + "example.rol") || !std::filesystem::exists(examples + "example.bnk")) {
    GTEST_SKIP() << "examples/example.rol and examples/example.bnk are not there yet; "
                    "build them with the example generator";
  }
  fixture::TempDir dir;
  std::filesystem::copy_file(examples + "example.rol", dir.at("example.rol"));
  std::filesystem::copy_file(examples + "example.bnk", dir.at("example.bnk"));
  const fixture::ProgramRun run =
      fixture::run_tuneweld(dir.path(), {"example.rol", "/Bexample.bnk", "/Oexample.mdi"});
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  ASSERT_TRUE(dir.exists("example.mdi"));
  const std::vector<uint8_t> bytes = dir.read("example.mdi");
  expect_sound_framing(bytes);

  const std::vector<std::string> lines = mido_reading(dir.path(), "example.mdi");
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], HEADER);
  EXPECT_EQ(lines[1], "track");
  EXPECT_TRUE(lines[2] == mode(0) || lines[2] == mode(1)) << lines[2];
  EXPECT_EQ(lines[3], range(1));
  EXPECT_EQ(lines.back(), END_OF_TRACK);

  // channel*128 + note -> velocity of the note sounding there, or -1.
  std::vector<int> sounding(11 * 128, -1);
  int notes = 0;
  for (std::size_t i = 4; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    SCOPED_TRACE("mido line " + std::to_string(i) + ": " + line);
    const std::string kind = word_after(line, " ");
    if (kind == "end_of_track") {
      EXPECT_EQ(i, lines.size() - 1) << "End of track before the end";
      continue;
    }
    if (kind == "set_tempo") continue;
    if (kind == "sequencer_specific") {
      // An instrument record: 00 00 3F 00 01, the voice, 28 parameter bytes.
      const std::string data = line.substr(line.find("data=") + 5);
      EXPECT_TRUE(starts_with(data, "[00 00 3F 00 01 ")) << "only instrument records follow the settings";
      EXPECT_EQ(data.size(), 34u * 3u + 1u) << "34 bytes, each two digits and a separator, in brackets";
      if (data.size() > 18) {
        EXPECT_LE(std::stoi(data.substr(16, 2), nullptr, 16), 10) << "voice";
      }
      continue;
    }
    ASSERT_TRUE(kind == "note_on" || kind == "note_off" || kind == "aftertouch" || kind == "pitchwheel")
        << "a kind of event the converter does not write";
    const int channel = std::stoi(word_after(line, "channel="));
    ASSERT_TRUE(channel >= 0 && channel <= 10);
    if (kind == "note_on" || kind == "note_off") {
      const int note = std::stoi(word_after(line, "note="));
      const int velocity = std::stoi(word_after(line, "velocity="));
      int& slot = sounding[static_cast<std::size_t>(channel * 128 + note)];
      if (kind == "note_on") {
        EXPECT_EQ(slot, -1) << "a note started twice";
        slot = velocity;
        ++notes;
      } else {
        EXPECT_EQ(slot, velocity) << "a note off that ends no sounding note";
        slot = -1;
      }
    }
  }
  EXPECT_GT(notes, 0);
  for (std::size_t i = 0; i < sounding.size(); ++i) EXPECT_EQ(sounding[i], -1) << "channel " << i / 128 << " note " << i % 128 << " never ends";

  expect_csv_round_trip(dir.path(), "example.mdi", bytes, lines);
  expect_smfsh_clean(dir.path(), "example.mdi", bytes, lines.size() - 2);
}

TEST(IndependentParsersExample, GmRenditionOfTheExampleReadsCleanlyInEveryTool) {
  ASSERT_NO_FATAL_FAILURE(require_tools());
  const std::string examples = std::string(TUNEWELD_SOURCE_DIR) + "/examples/";
  if (!std::filesystem::exists(examples + "example.rol") || !std::filesystem::exists(examples + "example.bnk")) {
    GTEST_SKIP() << "examples/example.rol and examples/example.bnk are not there yet; "
                    "build them with the example generator";
  }
  fixture::TempDir dir;
  std::filesystem::copy_file(examples + "example.rol", dir.at("example.rol"));
  std::filesystem::copy_file(examples + "example.bnk", dir.at("example.bnk"));
  const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), {"example.rol", "/Bexample.bnk", "--gm"});
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  ASSERT_TRUE(dir.exists("example.mid"));
  expect_every_tool_accepts(dir.path(), "example.mid", dir.read("example.mid"));
}

}  // namespace
