// The song summary at the edges of a run: songs that fail at once, partway
// or are not found, a bank that cannot be read, the numbers the JSON prints
// and the channels the summary tells.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixture/bank_builder.h"
#include "fixture/files.h"
#include "fixture/messages.h"
#include "fixture/song_builder.h"

namespace {

using fixture::piano_bank;

fixture::Song one_note_song() {
  fixture::Song song;
  song.voice(0).notes = {{60, 48}};
  song.voice(0).volumes = {{0, 1.0f}};
  song.voice(0).instruments = {{0, "PIANO1"}, {24, "ORGAN"}};
  return song;
}

// Voice 0's 30 pitch changes, its file cut in the middle of its second
// chunk of pitch events: 11 are taken before the read fails.
fixture::Song song_of_many_pitches() {
  fixture::Song song = one_note_song();
  for (int16_t t = 0; t < 30; ++t) song.voice(0).pitches.push_back({t, 0.5f});
  return song;
}
std::size_t partway_cut() { return song_of_many_pitches().layout().pitch_count[0] + 2 + 6 * 20; }

fixture::Song untimed_song() {
  fixture::Song song = one_note_song();
  song.ticks_per_beat = 0;
  return song;
}

fixture::Song song_with_negative_count() {
  fixture::Song song = one_note_song();
  song.voice(3).pitch_count = -1;
  return song;
}

// One file of a case's folder.
struct File {
  std::string name;
  std::vector<uint8_t> bytes;
};

// What a case expects of one song's JSON object. An empty `error` is a song
// that converted whole; `read` is false for a song of which nothing was read,
// whose object holds its file, "complete" and "error" alone.
struct Element {
  std::string file;
  std::string error;
  bool read = true;
};

struct OutcomeCase {
  const char* label;
  std::vector<File> files;
  std::vector<std::string> arguments;
  int status;
  std::vector<Element> elements;  // one object, or the array of --each
  bool array = false;
};

// Whatever becomes of a song, standard output holds one JSON document, with
// an object for every name given, its "error" the detail standard error
// tells. A summary writes nothing, so songs that would share an output, or
// names of one file, are all told.
TEST(SummaryJson, EveryOutcomeLeavesAnObjectOnStandardOutput) {
  const std::vector<uint8_t> bank = piano_bank().bytes();
  const std::vector<uint8_t> good = one_note_song().bytes();
  const std::vector<uint8_t> cut = fixture::cut(song_of_many_pitches().bytes(), partway_cut());
  const std::string cut_error = "cut short at byte " + std::to_string(partway_cut());
  const std::string negative_error =
      "negative count of events at byte " + std::to_string(song_with_negative_count().layout().pitch_count[3]);
  const std::vector<OutcomeCase> cases = {
      {"converts", {{"STANDARD.BNK", bank}, {"SONG.ROL", good}}, {"--json", "song"}, 0, {{"SONG.ROL", ""}}},
      {"cut short partway",
       {{"STANDARD.BNK", bank}, {"SONG.ROL", cut}},
       {"--json", "song"},
       1,
       {{"SONG.ROL", cut_error}}},
      {"cut short in its header",
       {{"STANDARD.BNK", bank}, {"SONG.ROL", fixture::cut(good, 100)}},
       {"--json", "song"},
       1,
       {{"SONG.ROL", "cut short at byte 100", false}}},
      {"no ticks per beat",
       {{"STANDARD.BNK", bank}, {"SONG.ROL", untimed_song().bytes()}},
       {"--json", "song"},
       1,
       {{"SONG.ROL", "ticks per beat is 0", false}}},
      {"a negative count",
       {{"STANDARD.BNK", bank}, {"SONG.ROL", song_with_negative_count().bytes()}},
       {"--info", "--json", "song"},
       1,
       {{"SONG.ROL", negative_error, false}}},
      {"not found",
       {{"STANDARD.BNK", bank}},
       {"--json", "nosuch"},
       1,
       {{"nosuch.ROL", "No such file or directory", false}}},
      {"each: good, missing, cut, good",
       {{"STANDARD.BNK", bank}, {"one.rol", good}, {"cut.rol", cut}, {"two.rol", good}},
       {"--json", "--each", "one", "nosuch", "cut", "two"},
       1,
       {{"one.rol", ""}, {"nosuch.ROL", "No such file or directory", false}, {"cut.rol", cut_error}, {"two.rol", ""}},
       true},
      {"each: only a missing song",
       {{"STANDARD.BNK", bank}},
       {"--json", "--each", "nosuch"},
       1,
       {{"nosuch.ROL", "No such file or directory", false}},
       true},
      {"each: two songs of one output",
       {{"STANDARD.BNK", bank}, {"a.b.rol", good}, {"a.c.rol", good}},
       {"--json", "--each", "a.b.rol", "a.c.rol"},
       0,
       {{"a.b.rol", ""}, {"a.c.rol", ""}},
       true},
      {"each: one song named three ways",
       {{"STANDARD.BNK", bank}, {"one.rol", good}},
       {"--json", "--each", "one", "ONE", "one.rol"},
       0,
       {{"one.rol", ""}, {"one.rol", ""}, {"one.rol", ""}},
       true},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.label);
    fixture::TempDir dir;
    for (const File& file : c.files) dir.write(file.name, file.bytes);
    const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), c.arguments);
    EXPECT_EQ(run.status, c.status) << run.errors;
    const nlohmann::json document = nlohmann::json::parse(run.output);
    ASSERT_EQ(document.is_array(), c.array) << run.output;
    const nlohmann::json objects = c.array ? document : nlohmann::json::array({document});
    ASSERT_EQ(objects.size(), c.elements.size()) << run.output;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      const nlohmann::json& object = objects[i];
      const Element& expected = c.elements[i];
      EXPECT_EQ(object["file"], expected.file);
      EXPECT_EQ(object["complete"], expected.error.empty()) << object;
      if (expected.error.empty()) {
        EXPECT_EQ(object["error"], nullptr);
      } else {
        EXPECT_EQ(object["error"], expected.error);
        // The same words as the detail on standard error.
        EXPECT_NE(run.errors.find(": " + expected.error + "\n"), std::string::npos) << run.errors;
      }
      if (expected.read) {
        ASSERT_EQ(object["voices"].size(), 11u) << object;
        EXPECT_EQ(object["voices"][0]["notes"], 1);
      } else {
        EXPECT_EQ(object.size(), 3u) << object;
      }
    }
    // The fixed failure messages stay off standard output.
    EXPECT_EQ(run.output.find("Unable"), std::string::npos);
    EXPECT_EQ(run.output.find("Error reading"), std::string::npos);
  }
}

// A song cut short keeps what was read before the cut: the pitch changes of
// its first chunk.
TEST(SummaryJson, SongCutShortTellsWhatWasRead) {
  fixture::TempDir dir;
  dir.write("STANDARD.BNK", piano_bank().bytes());
  dir.write("SONG.ROL", fixture::cut(song_of_many_pitches().bytes(), partway_cut()));
  const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), {"--json", "song"});
  const nlohmann::json info = nlohmann::json::parse(run.output);
  EXPECT_EQ(info["complete"], false);
  EXPECT_EQ(info["voices"][0]["pitch_changes"], 11);
  EXPECT_EQ(info["voices"][0]["instrument_changes"], 2);
  // Python's reader, as a user's script would take it.
  const fixture::ProgramRun python =
      fixture::run_program(dir.path(), {"/usr/bin/python3", "-c",
                                        "import json, sys\n"
                                        "info = json.loads(sys.argv[1])\n"
                                        "print(info['complete'], info['error'], info['voices'][0]['pitch_changes'])",
                                        run.output});
  EXPECT_EQ(python.output, "False cut short at byte " + std::to_string(partway_cut()) + " 11\n") << python.errors;
}

struct NumberCase {
  const char* label;
  fixture::Song song;
  std::vector<std::string> options;
  std::string text_line;                // a line of the text summary that holds the numbers
  std::vector<std::string> json_texts;  // the same numbers as the JSON text holds them
};

fixture::Song long_note(int16_t ticks_per_beat, int16_t duration) {
  fixture::Song song;
  song.ticks_per_beat = ticks_per_beat;
  song.voice(0).notes = {{60, duration}};
  song.voice(0).volumes = {{0, 1.0f}};
  return song;
}

fixture::Song at_tempo(fixture::Song song, float basic_tempo, std::vector<fixture::Value> tempo) {
  song.basic_tempo = basic_tempo;
  song.tempo = std::move(tempo);
  return song;
}

// The JSON's numbers are those the text shows, in their shortest form: at
// 420 ticks per beat a song tick is an output tick, 1/840 s at 120 beats per
// minute, so 18816 ticks last 22.4 s and 11 ticks 0.013 s, each of which a
// double made as milliseconds times 0.001 misses by a last digit.
TEST(SummaryJson, NumbersAreThoseTheTextShows) {
  const std::vector<NumberCase> cases = {
      {"22.4 seconds",
       long_note(420, 18816),
       {},
       "  length: 18816 ticks, 12 measures, 22.400 seconds\n",
       {"\"seconds\": 22.4,", "\"basic_tempo\": 120.0,", "\"tempo_min_bpm\": 120.0,"}},
      {"0.013 seconds",
       long_note(420, 11),
       {},
       "  length: 11 ticks, 1 measure, 0.013 seconds\n",
       {"\"seconds\": 0.013,"}},
      // 60000000 / 96.7 is 620475.7 microseconds, written as 620475: the
      // tempo is 96.7001 beats per minute, and the basic tempo a float
      // whose double is 96.69999694824219. 48 ticks at 420 per beat: 48 /
      // 420 * 0.620475 s.
      {"a basic tempo of 96.7",
       at_tempo(long_note(420, 48), 96.7f, {{0, 1.0f}}),
       {},
       "  ticks per beat 420, beats per measure 4, 11 voices, basic tempo 96.70\n",
       {"\"basic_tempo\": 96.7,", "\"seconds\": 0.071,", "\"tempo_min_bpm\": 96.7,", "\"tempo_max_bpm\": 96.7,"}},
      {"two tempi",
       at_tempo(long_note(420, 840), 100.0f, {{0, 1.0f}, {420, 1.5f}}),
       {},
       "  tempo: 2 changes, 100.00 to 150.00 beats per minute\n",
       {"\"seconds\": 1.0,", "\"tempo_min_bpm\": 100.0,", "\"tempo_max_bpm\": 150.0,"}},
      {"General MIDI: the basic tempo plays from the start",
       at_tempo(long_note(420, 18816), 96.7f, {}),
       {"--gm"},
       "  length: 18816 ticks, 12 measures, 27.797 seconds\n",
       {"\"seconds\": 27.797,", "\"tempo_min_bpm\": 96.7,"}},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> info = c.options;
    info.push_back("--info");
    const fixture::Converted text = fixture::convert(c.song, piano_bank(), info);
    EXPECT_EQ(text.run.status, 0) << text.run.errors;
    EXPECT_NE(text.run.output.find(c.text_line), std::string::npos) << text.run.output;
    std::vector<std::string> json = c.options;
    json.push_back("--json");
    const fixture::Converted object = fixture::convert(c.song, piano_bank(), json);
    EXPECT_EQ(object.run.status, 0) << object.run.errors;
    for (const std::string& number : c.json_texts) {
      EXPECT_NE(object.run.output.find(number), std::string::npos) << number << " in\n" << object.run.output;
    }
  }
}

struct BanklessCase {
  const char* label;
  std::vector<File> files;  // beside SONG.ROL
  std::vector<std::string> arguments;
  std::string warning;
};

// Without a readable bank the summary is made all the same, and says that no
// instrument was looked up; a conversion still fails.
TEST(SummaryWithoutBank, TellsTheSongWithOneWarning) {
  const std::vector<uint8_t> not_a_bank(64, 'x');
  const std::vector<BanklessCase> cases = {
      {"missing",
       {},
       {"song"},
       "tuneweld: SONG.ROL: warning: STANDARD.BNK: No such file or directory; the summary is made without the bank\n"},
      // Named as typed, as every name that was not found.
      {"named and missing",
       {},
       {"song", "/bmine"},
       "tuneweld: SONG.ROL: warning: mine.BNK: No such file or directory; the summary is made without the bank\n"},
      {"not a bank",
       {{"STANDARD.BNK", not_a_bank}},
       {"song"},
       "tuneweld: SONG.ROL: warning: STANDARD.BNK: not an instrument bank (no KOVEX- signature); the summary is made "
       "without the bank\n"},
      {"General MIDI",
       {},
       {"song", "--gm"},
       "tuneweld: SONG.ROL: warning: STANDARD.BNK: No such file or directory; the summary is made without the bank\n"},
  };
  for (const BanklessCase& c : cases) {
    SCOPED_TRACE(c.label);
    fixture::TempDir dir;
    dir.write("SONG.ROL", one_note_song().bytes());
    for (const File& file : c.files) dir.write(file.name, file.bytes);
    const std::vector<std::string> before = dir.list();

    std::vector<std::string> info = c.arguments;
    info.push_back("--info");
    const fixture::ProgramRun text = fixture::run_tuneweld(dir.path(), info);
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.errors, c.warning);
    EXPECT_NE(text.output.find("\n  bank: not read; no instrument is looked up\n"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("2 instrument changes (PIANO1"), std::string::npos) << text.output;
    EXPECT_EQ(text.output.find("not in the bank"), std::string::npos) << text.output;

    std::vector<std::string> json = c.arguments;
    json.push_back("--json");
    const fixture::ProgramRun object = fixture::run_tuneweld(dir.path(), json);
    EXPECT_EQ(object.status, 0);
    EXPECT_EQ(object.errors, c.warning);
    const nlohmann::json summary = nlohmann::json::parse(object.output);
    EXPECT_EQ(summary["complete"], true);
    const nlohmann::json& instruments = summary["voices"][0]["instruments"];
    ASSERT_EQ(instruments.size(), 2u) << summary;
    for (const nlohmann::json& instrument : instruments) EXPECT_EQ(instrument["in_bank"], nullptr) << instrument;
    // General MIDI programs are chosen by name, bank or none.
    const bool gm = c.arguments.back() == "--gm";
    EXPECT_EQ(instruments[0].contains("gm_program"), gm) << instruments;
    if (gm) {
      // Without the bank the table's choice is told, not a program kept
      // as for an instrument the bank lacks.
      EXPECT_EQ(instruments[0]["gm_program"], 1) << instruments;
      EXPECT_EQ(instruments[0]["gm_program_kept"], false) << instruments;
      EXPECT_NE(text.output.find("PIANO1 (General MIDI program 1 Acoustic Grand Piano)"), std::string::npos)
          << text.output;
    }

    // Quiet: the warning goes too.
    std::vector<std::string> quiet = info;
    quiet.push_back("-q");
    const fixture::ProgramRun hushed = fixture::run_tuneweld(dir.path(), quiet);
    EXPECT_EQ(hushed.status, 0);
    EXPECT_EQ(hushed.errors, "");
    EXPECT_EQ(hushed.output, text.output);

    // A conversion needs the bank, and fails as it did.
    const fixture::ProgramRun converted = fixture::run_tuneweld(dir.path(), c.arguments);
    EXPECT_EQ(converted.status, 1);
    EXPECT_EQ(converted.output, fixture::BANK_MESSAGE);
    EXPECT_EQ(dir.list(), before);
  }
}

// A summary without a bank still fails with its song, once per song.
TEST(SummaryWithoutBank, SongsStillFailAsTheyWould) {
  fixture::TempDir dir;
  dir.write("cut.rol", fixture::cut(song_of_many_pitches().bytes(), partway_cut()));
  dir.write("good.rol", one_note_song().bytes());
  const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), {"--json", "--each", "good", "nosuch", "cut"});
  EXPECT_EQ(run.status, 1);
  const nlohmann::json songs = nlohmann::json::parse(run.output);
  ASSERT_EQ(songs.size(), 3u);
  EXPECT_EQ(songs[0]["complete"], true);
  EXPECT_EQ(songs[1]["error"], "No such file or directory");
  EXPECT_EQ(songs[2]["voices"][0]["instruments"][0]["in_bank"], nullptr);
  const auto warning = [](const std::string& song) {
    return "tuneweld: " + song +
           ": warning: STANDARD.BNK: No such file or directory; the summary is made without the bank\n";
  };
  EXPECT_EQ(run.errors, warning("good.rol") + warning("nosuch.ROL") + fixture::SONG_MESSAGE +
                            "tuneweld: nosuch.ROL: No such file or directory\n" + warning("cut.rol") +
                            fixture::READ_MESSAGE +
                            "tuneweld: cut.rol: cut short at byte " + std::to_string(partway_cut()) +
                            "\ntuneweld: read 1 of 3 songs; failed: nosuch.ROL (No such file or directory), cut.rol "
                            "(cut short at byte " +
                            std::to_string(partway_cut()) + ")\n");
}

struct ChannelCase {
  const char* label;
  uint8_t sound_mode;  // 0 for eleven voices
  std::vector<std::string> options;
  std::vector<nlohmann::json> channels;  // of voices 0 to 10, null for a voice not written
  std::vector<std::string> text_ends;    // of lines of the text summary
};

// Channels are told from 1 to 16: the MDI file's voice n plays on channel
// n + 1, and General MIDI's drums on channel 10.
TEST(SummaryChannels, AreCountedFromOne) {
  const nlohmann::json none = nullptr;
  const std::vector<ChannelCase> cases = {
      {"MDI, eleven voices", 0, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}},
      {"MDI, nine voices", 1, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, none, none}, {}},
      {"General MIDI, eleven voices",
       0,
       {"--gm"},
       {1, 2, 3, 4, 5, 6, 10, 10, 10, 10, 10},
       {"; drums on channel 10, key 36\n", "; drums on channel 10, key 38\n", "; drums on channel 10, key 42\n"}},
      {"General MIDI, nine voices", 1, {"--gm"}, {1, 2, 3, 4, 5, 6, 7, 8, 9, none, none}, {}},
  };
  for (const ChannelCase& c : cases) {
    SCOPED_TRACE(c.label);
    fixture::Song song = one_note_song();
    song.sound_mode = c.sound_mode;
    std::vector<std::string> json = c.options;
    json.push_back("--json");
    const fixture::Converted object = fixture::convert(song, piano_bank(), json);
    const nlohmann::json summary = nlohmann::json::parse(object.run.output);
    ASSERT_EQ(summary["voices"].size(), c.channels.size());
    for (std::size_t v = 0; v < c.channels.size(); ++v) {
      EXPECT_EQ(summary["voices"][v]["midi_channel"], c.channels[v]) << "voice " << v;
    }
    std::vector<std::string> info = c.options;
    info.push_back("--info");
    const fixture::Converted text = fixture::convert(song, piano_bank(), info);
    for (const std::string& end : c.text_ends) {
      EXPECT_NE(text.run.output.find(end), std::string::npos) << end << " in\n" << text.run.output;
    }
    EXPECT_EQ(text.run.output.find("channel 9,"), std::string::npos) << text.run.output;
  }
}

}  // namespace
