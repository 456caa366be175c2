// The General MIDI rendition (--gm), through the real program: the opening
// events byte for byte, the programs chosen by name, the channels and drum
// keys of both modes, channel volume and velocities, the time of every
// event, the opening tempo and the song's end, read back with mido where the
// point is what a synthesizer sees; and one render with FluidSynth.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "conversion/gm_programs.h"
#include "conversion/gm_rendition.h"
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
using fixture::MIDO_DUMP;
using fixture::WAV_LEVEL;
using fixture::joined;

using fixture::Bytes;

fixture::Bank bank_of(const std::vector<std::string>& names) {
  fixture::Bank bank;
  for (std::size_t i = 0; i < names.size(); ++i) {
    bank.instruments.push_back({names[i], fixture::parameters(static_cast<uint8_t>(i + 1))});
  }
  return bank;
}

fixture::Bank small_bank() { return bank_of({"PIANO1", "ORGAN"}); }

// The song converted with --gm and `options`; the run must succeed.
fixture::Converted convert_gm(const fixture::Song& song, std::vector<std::string> options = {}) {
  options.insert(options.begin(), "--gm");
  fixture::Converted out = fixture::convert(song, small_bank(), options);
  EXPECT_EQ(out.run.status, 0) << out.run.output << out.run.errors;
  EXPECT_TRUE(out.dir->exists("SONG.MID"));
  EXPECT_FALSE(out.dir->exists("SONG.MDI"));
  return out;
}

// One message as mido reads it, at its absolute output tick.
struct Message {
  long tick = 0;
  std::string type;
  std::map<std::string, std::string> fields;

  int number(const std::string& name) const { return std::stoi(fields.at(name)); }
  int channel() const { return number("channel"); }
};

// mido's reading of SONG.MID in the folder, header and track lines left out.
std::vector<Message> mido_messages(const fixture::Converted& out) {
  const fixture::ProgramRun run = fixture::run_program(out.dir->path(), {PYTHON, MIDO_DUMP, "SONG.MID"});
  EXPECT_EQ(run.status, 0) << run.errors;
  std::vector<Message> messages;
  std::istringstream lines(run.output);
  std::string line;
  long tick = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("header ", 0) == 0 || line == "track") continue;
    std::istringstream words(line);
    Message m;
    long delta = 0;
    words >> delta >> m.type;
    tick += delta;
    m.tick = tick;
    for (std::string word; words >> word;) {
      const std::size_t equals = word.find('=');
      if (equals != std::string::npos) m.fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    messages.push_back(m);
  }
  return messages;
}

// The messages after the opening records, each as "TICK TYPE FIELDS" the way
// mido_dump.py prints them but with the absolute tick.
std::vector<std::string> song_lines(const std::vector<Message>& messages) {
  std::vector<std::string> lines;
  bool opening = true;
  for (const Message& m : messages) {
    if (opening && (m.type == "sysex" || m.type == "track_name" || m.type == "time_signature" ||
                    (m.type == "control_change" && m.tick == 0 &&
                     (m.number("control") != 7 || m.number("value") == 127)))) {
      continue;
    }
    opening = false;
    std::string text = std::to_string(m.tick) + " " + m.type;
    for (const char* name : {"channel", "program", "control", "value", "note", "velocity", "pitch", "tempo"}) {
      if (m.fields.count(name) != 0) text += std::string(" ") + name + "=" + m.fields.at(name);
    }
    lines.push_back(text);
  }
  return lines;
}

// ---- The command line ----

TEST(GmCommandLine, GmAndTheMapFileAreRead) {
  struct Case {
    std::vector<std::string> arguments;
    bool gm;
    std::optional<std::string> map;
  };
  const std::vector<Case> cases = {
      {{"song"}, false, std::nullopt},
      {{"song", "--gm"}, true, std::nullopt},
      {{"--gm-map", "My.Map", "song"}, true, "My.Map"},  // the map's name as typed, and it implies --gm
      {{"song", "--gm-map=dir/x.map"}, true, "dir/x.map"},
  };
  for (const Case& c : cases) {
    const tuneweld::CommandLine line = tuneweld::read_command_line(c.arguments);
    EXPECT_EQ(line.action, tuneweld::CommandLineAction::Convert);
    EXPECT_EQ(line.settings.rendition == tuneweld::RenditionKind::GeneralMidi, c.gm);
    EXPECT_EQ(line.settings.gm_map_file, c.map);
    EXPECT_EQ(line.settings.file_name, "SONG");
  }
}

// --gm with the other options: --output -, --each, --quiet, --info, and the
// warnings of a conversion that do not concern this rendition.
TEST(GmCommandLine, CombinesWithEveryOtherOption) {
  fixture::Song song;
  song.ticks_per_beat = 4;
  song.sound_mode = 0;
  song.voice(0).notes = {{60, 4}};  // before any volume change: velocity 0 in the MDI file
  song.voice(0).instruments = {{0, "ORGAN"}, {2, "NOSUCH"}};  // ORGAN not in the bank
  song.voice(7).notes = {{40, 4}};
  song.voice(7).instruments = {{0, "SNARE"}};
  fixture::TempDir dir;
  dir.write("SONG.ROL", song.bytes());
  dir.write("STANDARD.BNK", bank_of({"PIANO1", "NOSUCH"}).bytes());
  // The bank's lack counts for both files: the song's voice keeps its sound.
  const std::string warning =
      "tuneweld: SONG.ROL: warning: the bank lacks the instrument \"ORGAN\": 1 change not written\n"
      "tuneweld: SONG.ROL: warning: no General MIDI program for instrument \"NOSUCH\"; its voice keeps the program it had "
      "(a --gm-map file can give one)\n";

  // The MDI conversion warns of silent notes, which the General MIDI file
  // does not have.
  const fixture::ProgramRun mdi = fixture::run_tuneweld(dir.path(), {"song"});
  EXPECT_NE(mdi.errors.find("the bank lacks the instrument \"ORGAN\""), std::string::npos) << mdi.errors;
  EXPECT_NE(mdi.errors.find("at velocity 0"), std::string::npos) << mdi.errors;

  const fixture::ProgramRun plain = fixture::run_tuneweld(dir.path(), {"song", "--gm"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.output, "\rMeasure 1   \r\n");
  EXPECT_EQ(plain.errors, warning);
  const Bytes file = dir.read("SONG.MID");

  const fixture::ProgramRun quiet = fixture::run_tuneweld(dir.path(), {"song", "--gm", "--quiet"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.output, "");
  EXPECT_EQ(quiet.errors, "");
  EXPECT_EQ(dir.read("SONG.MID"), file);

  const fixture::ProgramRun piped = fixture::run_tuneweld(dir.path(), {"--gm", "song", "--output", "-"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_TRUE(piped.output == std::string(file.begin(), file.end())) << piped.output.size() << " bytes";
  EXPECT_EQ(piped.errors, warning);

  dir.write("OTHER.ROL", song.bytes());
  const fixture::ProgramRun each = fixture::run_tuneweld(dir.path(), {"--each", "song", "other", "--gm", "-q"});
  EXPECT_EQ(each.status, 0) << each.errors;
  // The same song under another track name.
  const Bytes other = dir.read("OTHER.MID");
  const Bytes song_name = fixture::concat({fixture::gm_system_on(), fixture::track_name("SONG")});
  const Bytes other_name = fixture::concat({fixture::gm_system_on(), fixture::track_name("OTHER")});
  ASSERT_EQ(other.size(), file.size() + 1);
  EXPECT_EQ(Bytes(other.begin() + 22, other.begin() + 22 + static_cast<long>(other_name.size())), other_name);
  EXPECT_TRUE(std::equal(file.begin() + 22 + static_cast<long>(song_name.size()), file.end(),
                         other.begin() + 22 + static_cast<long>(other_name.size())));

  const fixture::ProgramRun info = fixture::run_tuneweld(dir.path(), {"--info", "--gm", "song"});
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.output.find("(ORGAN (not in the bank; keeps General MIDI program 1 Acoustic Grand Piano from before), "
                             "NOSUCH (no General MIDI program; keeps General MIDI program 1 Acoustic Grand Piano "
                             "from before))"),
            std::string::npos)
      << info.output;
  EXPECT_NE(info.output.find("voice 7: 1 note, 0 rests, notes 40 to 40, 1 instrument change (SNARE), "),
            std::string::npos)
      << info.output;
  EXPECT_NE(info.output.find("; drums on channel 10, key 38\n"), std::string::npos) << info.output;
  EXPECT_EQ(info.errors, "");
}

// --gm-programs prints the built-in table and converts nothing, whatever
// else the command line names.
TEST(GmCommandLine, GmProgramsListsTheTable) {
  fixture::TempDir dir;
  fixture::Song song;
  song.voice(0).notes = {{60, 4}};
  dir.write("SONG.ROL", song.bytes());
  dir.write("STANDARD.BNK", small_bank().bytes());
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--gm-programs"}, std::vector<std::string>{"song", "--gm", "--gm-programs"}}) {
    const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, tuneweld::gm_program_listing());
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 128);
    EXPECT_EQ(run.output.rfind("128 Gunshot: GUNSHOT GUN\n"), run.output.size() - 25);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"SONG.ROL", "STANDARD.BNK"}));
  }
  const fixture::ProgramRun help = fixture::run_tuneweld(dir.path(), {"--help"});
  EXPECT_NE(help.output.find("\n  --gm-programs          list the built-in General MIDI table"), std::string::npos);
}

// ---- The opening events ----

struct OpeningCase {
  const char* label;
  uint8_t sound_mode;
  int16_t beats_per_measure;
  std::vector<int> active_voices;
  std::vector<std::string> options;
  std::vector<uint8_t> melodic_channels;  // given the bend range and full volume, in order
  uint8_t time_signature_beats;
  uint8_t bend_range;
};

TEST(GmRendition, OpeningEventsByteForByte) {
  const std::vector<OpeningCase> cases = {
      {"eleven voices, range 12", 0, 3, {0, 2, 7}, {"/R12"}, {0, 2}, 3, 12},
      {"eleven voices, percussion alone", 0, 4, {6, 10}, {}, {}, 4, 1},
      {"nine voices leave out voices 9 and 10", 1, 0, {1, 8, 9, 10}, {}, {1, 8}, 1, 1},
      {"wide values kept in range", 1, 300, {5}, {"/R200"}, {5}, 255, 127},
      {"negative range kept at 0", 0, -2, {3}, {"/R-3"}, {3}, 1, 0},
  };
  for (const OpeningCase& c : cases) {
    SCOPED_TRACE(c.label);
    fixture::Song song;
    song.ticks_per_beat = 4;
    song.sound_mode = c.sound_mode;
    song.beats_per_measure = c.beats_per_measure;
    song.basic_tempo = 100.0f;
    for (int v : c.active_voices) song.voice(v).notes = {{60, 4}};
    const fixture::Converted out = convert_gm(song, c.options);

    Bytes opening = fixture::concat({fixture::gm_system_on(), fixture::track_name("SONG"),
                                     fixture::time_signature(c.time_signature_beats)});
    for (uint8_t channel : c.melodic_channels) {
      opening = fixture::concat({opening, fixture::channel_setup(channel, c.bend_range)});
    }
    // No tempo event at tick 0: the basic tempo, 100 a minute.
    opening = fixture::concat({opening, fixture::tempo(0, 600000)});
    ASSERT_GE(out.output.size(), 22 + opening.size());
    EXPECT_EQ(Bytes(out.output.begin() + 22, out.output.begin() + 22 + static_cast<long>(opening.size())),
              opening);
  }
}

// A whole small file: the opening, a program, notes on a melodic channel and
// a drum, and End of track.
TEST(GmRendition, WholeFileOfASmallSong) {
  fixture::Song song;
  song.ticks_per_beat = 4;
  song.sound_mode = 0;
  song.tempo = {{0, 1.0f}};
  song.voice(0).notes = {{60, 4}, {62, 4}};
  song.voice(0).instruments = {{0, "PIANO1"}};
  song.voice(7).notes = {{50, 2}};
  const fixture::Converted out = convert_gm(song);
  EXPECT_EQ(out.output, fixture::midi_file(fixture::concat({
                            fixture::gm_system_on(),
                            fixture::track_name("SONG"),
                            fixture::time_signature(4),
                            fixture::channel_setup(0, 1),
                            fixture::program_change(0, 0, 0),
                            fixture::tempo(0, 500000),
                            fixture::note_on(0, 0, 60, 100),
                            fixture::note_on(0, 9, 38, 127),
                            fixture::note_off(210, 9, 38, 127),
                            fixture::note_off(210, 0, 60, 100),
                            fixture::note_on(0, 0, 62, 100),
                            fixture::note_off(420, 0, 62, 100),
                            fixture::end_of_track(),
                        })));
  EXPECT_EQ(out.run.errors, "");
}

// The verbose trace in the MDI trace's form, with the rendition's labels.
TEST(GmRendition, VerboseTraceLabelsEveryEvent) {
  fixture::Song song;
  song.ticks_per_beat = 4;
  song.sound_mode = 1;
  song.voice(0).notes = {{60, 4}};
  song.voice(0).instruments = {{0, "ORGAN"}};
  song.voice(0).volumes = {{2, 0.5f}};
  song.voice(0).pitches = {{1, 1.5f}};
  const fixture::Converted out = convert_gm(song, {"/P"});
  EXPECT_EQ(out.run.output,
            "GM on:  0 f0 5 7e 7f 9 1 f7 \n"
            "Track name:  0  4 \n"
            "Time signature:  0 ff 58 4 4 2 18 8 \n"
            "Bend range:  0 b0 65 0 \n"
            "Bend range:  0 b0 64 0 \n"
            "Bend range:  0 b0 6 1 \n"
            "Bend range:  0 b0 26 0 \n"
            "Bend range:  0 b0 65 7f \n"
            "Bend range:  0 b0 64 7f \n"
            "Volume:  0 b0 7 7f \n"
            "Tempo (1.000000):  0 ff 51 3 7 a1 20 \n"
            "\nMeasure 1: \n"
            "t=0 Program:  0 c0 10 \n"
            "t=0 Note on:   0 90 3c 64 \n"
            "t=1 Pitch bend (1.500000): 69 e0 0 60 \n"
            "t=2 Volume: 69 b0 7 3f \n"
            "t=4 Note off: 81 52 80 3c 64 \n"
            "t=4 End of track \n"
            "\n");
}

// The output's name comes from the song's name on disk, as the MDI file's
// does, with the extension MID; /O names it as usual.
TEST(GmRendition, OutputNameFollowsTheSongOnDisk) {
  struct Case {
    const char* song_file;
    std::vector<std::string> arguments;
    const char* output;
  };
  const std::vector<Case> cases = {
      {"song.rol", {"SONG", "--gm"}, "song.mid"},
      {"Tune.ROL", {"tune", "--gm"}, "Tune.MID"},
      {"SONG.ROL", {"song", "--gm", "/Omy.out"}, "my.out"},
  };
  fixture::Song song;
  song.voice(0).notes = {{60, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.song_file);
    fixture::TempDir dir;
    dir.write(c.song_file, song.bytes());
    dir.write("STANDARD.BNK", small_bank().bytes());
    const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), c.arguments);
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    std::vector<std::string> names = {c.song_file, "STANDARD.BNK", c.output};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.list(), names);
    const Bytes written = dir.read(c.output);
    ASSERT_GE(written.size(), 30u);
    EXPECT_EQ(Bytes(written.begin() + 22, written.begin() + 30), fixture::gm_system_on());
  }
}

// ---- Programs ----

struct ProgramCase {
  const char* name;
  int with_map;     // the program written (0 to 127), or -1 for none
  int without_map;  // the same without the map
};

TEST(GmRendition, ProgramsComeFromTheMapThenTheTableElseNone) {
  const std::vector<ProgramCase> cases = {
      {"MYTONE", 80, -1},     // the map alone
      {"myTone", 80, -1},     // letters without regard to case
      {"PIANO3", 6, 0},       // the map's exact name before the table
      {"PIANO1", 0, 0},       // the table
      {"ZORBA", 48, -1},      // a prefix of the map
      {"ORGAN", 16, 16},      // the table
      {"E-Piano 2", 4, 4},    // the table, by its letters
      {"ELGUIT", 27, 27},     // the table, by a word inside the name and its qualifier
      {"NOSUCH", -1, -1},     // nothing: a warning
      {"BDRUM", -1, -1},      // a percussion instrument: no program, no warning
      {"NOSUCH", -1, -1},     // warned once only
      {"XYLO9", -1, -1},      // not in the bank: the voice keeps its sound, map or not
  };
  fixture::Song song;
  song.ticks_per_beat = 1;
  song.sound_mode = 1;
  song.voice(2).notes = {{60, static_cast<int16_t>(cases.size())}};
  std::vector<std::string> in_bank;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    song.voice(2).instruments.push_back({static_cast<int16_t>(i), cases[i].name});
    if (std::string(cases[i].name) != "XYLO9") in_bank.push_back(cases[i].name);
  }
  // The bank finds names without regard to case: myTone is MYTONE.
  in_bank.erase(std::find(in_bank.begin(), in_bank.end(), "myTone"));
  in_bank.erase(std::find(in_bank.begin(), in_bank.end(), "NOSUCH"));
  const std::string map = "# programs as General MIDI numbers them\n"
                          "MYTONE 81\n"
                          "piano3\t7   # exact\n"
                          "ZO* 49\n"
                          "XYLO* 14\n";
  for (const bool with_map : {true, false}) {
    SCOPED_TRACE(with_map ? "with the map" : "without the map");
    fixture::Converted out;
    out.dir = std::make_unique<fixture::TempDir>();
    out.dir->write("SONG.ROL", song.bytes());
    out.dir->write("STANDARD.BNK", bank_of(in_bank).bytes());
    if (with_map) {
      // --gm-map implies --gm.
      out.dir->write("my.map", Bytes(map.begin(), map.end()));
      out.run = fixture::run_tuneweld(out.dir->path(), {"song", "--gm-map", "my.map"});
    } else {
      out.run = fixture::run_tuneweld(out.dir->path(), {"song", "--gm"});
    }
    ASSERT_EQ(out.run.status, 0) << out.run.errors;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const int program = with_map ? cases[i].with_map : cases[i].without_map;
      if (program >= 0) {
        expected.push_back(std::to_string(i * 420) + " program_change channel=2 program=" + std::to_string(program));
      }
    }
    std::vector<std::string> programs;
    for (const std::string& line : song_lines(mido_messages(out))) {
      if (line.find("program_change") != std::string::npos) programs.push_back(line);
    }
    EXPECT_EQ(joined(programs), joined(expected));
    std::string warnings =
        "tuneweld: SONG.ROL: warning: the bank lacks the instrument \"XYLO9\": 1 change not written\n";
    if (!with_map) {
      warnings +=
          "tuneweld: SONG.ROL: warning: no General MIDI program for instrument \"MYTONE\"; its voice keeps the program it "
          "had (a --gm-map file can give one)\n"
          "tuneweld: SONG.ROL: warning: no General MIDI program for instrument \"myTone\"; its voice keeps the program it "
          "had (a --gm-map file can give one)\n"
          "tuneweld: SONG.ROL: warning: no General MIDI program for instrument \"ZORBA\"; its voice keeps the program it "
          "had (a --gm-map file can give one)\n";
    }
    warnings +=
        "tuneweld: SONG.ROL: warning: no General MIDI program for instrument \"NOSUCH\"; its voice keeps the program it had "
        "(a --gm-map file can give one)\n";
    EXPECT_EQ(out.run.errors, warnings);
  }
}

// What a voice plays on at each instrument change, as the summary tells it:
// the program chosen, or the one kept from before when no word matches or
// the bank lacks the instrument.
TEST(GmRendition, SummaryTellsTheProgramChosenOrKept) {
  fixture::Song song;
  song.ticks_per_beat = 4;
  song.sound_mode = 0;
  song.voice(0).notes = {{60, 4}, {62, 4}, {64, 4}};
  song.voice(0).instruments = {{0, "ELGUIT"}, {4, "NOSUCH"}, {8, "Xylo9"}};
  song.voice(1).notes = {{50, 4}};
  song.voice(1).instruments = {{0, "NOSUCH"}};
  fixture::TempDir dir;
  dir.write("SONG.ROL", song.bytes());
  dir.write("STANDARD.BNK", bank_of({"ELGUIT", "NOSUCH"}).bytes());

  const fixture::ProgramRun converted = fixture::run_tuneweld(dir.path(), {"--gm", "song", "-o", "song.mid"});
  ASSERT_EQ(converted.status, 0) << converted.errors;
  EXPECT_EQ(converted.errors,
            "tuneweld: SONG.ROL: warning: the bank lacks the instrument \"Xylo9\": 1 change not written\n"
            "tuneweld: SONG.ROL: warning: no General MIDI program for instrument \"NOSUCH\"; its voice keeps the "
            "program it had (a --gm-map file can give one)\n");
  const fixture::ProgramRun dump = fixture::run_program(dir.path(), {PYTHON, MIDO_DUMP, "song.mid"});
  ASSERT_EQ(dump.status, 0) << dump.errors;
  EXPECT_NE(dump.output.find("program_change channel=0 program=27"), std::string::npos) << dump.output;
  EXPECT_EQ(dump.output.find("program_change channel=1"), std::string::npos) << dump.output;
  EXPECT_EQ(dump.output.find("program_change", dump.output.find("program_change") + 1), std::string::npos)
      << "one program change only: " << dump.output;

  const fixture::ProgramRun text = fixture::run_tuneweld(dir.path(), {"--gm", "--info", "song"});
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.output.find("voice 0: 3 notes, 0 rests, notes 60 to 64, 3 instrument changes ("
                             "ELGUIT (General MIDI program 28 Electric Guitar (clean)), "
                             "NOSUCH (no General MIDI program; keeps General MIDI program 28 Electric Guitar (clean) "
                             "from before), "
                             "Xylo9 (not in the bank; keeps General MIDI program 28 Electric Guitar (clean) from "
                             "before)), "),
            std::string::npos)
      << text.output;
  EXPECT_NE(text.output.find("voice 1: 1 note, 0 rests, notes 50 to 50, 1 instrument change (NOSUCH (no General MIDI "
                             "program; keeps General MIDI program 1 Acoustic Grand Piano from before)), "),
            std::string::npos)
      << text.output;

  const fixture::ProgramRun json = fixture::run_tuneweld(dir.path(), {"--gm", "--json", "song"});
  EXPECT_EQ(json.status, 0);
  const nlohmann::json info = nlohmann::json::parse(json.output);
  struct Expected {
    int voice;
    std::string name;
    bool in_bank;
    int program;
    bool kept;
  };
  const std::vector<Expected> rows = {
      {0, "ELGUIT", true, 28, false},
      {0, "NOSUCH", true, 28, true},
      {0, "Xylo9", false, 28, true},
      {1, "NOSUCH", true, 1, true},
  };
  std::size_t seen = 0;
  for (const Expected& row : rows) {
    for (const nlohmann::json& instrument : info["voices"][static_cast<std::size_t>(row.voice)]["instruments"]) {
      if (instrument["name"] != row.name) continue;
      ++seen;
      EXPECT_EQ(instrument["in_bank"], row.in_bank) << row.name;
      EXPECT_EQ(instrument["gm_program"], row.program) << row.name;
      EXPECT_EQ(instrument["gm_program_kept"], row.kept) << row.name;
    }
  }
  EXPECT_EQ(seen, rows.size()) << json.output;
}

// The tom-tom voice plays the six toms by its notes' pitch, by fixed bands;
// the other percussion voices keep their one key whatever the pitch.
TEST(GmRendition, TomsFollowThePitchByFixedBands) {
  struct Band {
    int16_t pitch;
    int key;
  };
  const std::vector<Band> bands = {
      {12, 41}, {43, 41}, {44, 43}, {47, 43}, {48, 45}, {51, 45}, {52, 47}, {55, 47},
      {56, 48}, {59, 48}, {60, 50}, {96, 50}, {43, 41}, {60, 50},  // the same pitch again: the same key
  };
  fixture::Song song;
  song.ticks_per_beat = 4;
  song.sound_mode = 0;
  for (const Band& band : bands) song.voice(8).notes.push_back({band.pitch, 1});
  song.voice(6).notes = {{30, 1}, {60, 1}, {90, 1}};  // the bass drum: always 36
  const fixture::Converted out = convert_gm(song);
  std::vector<int> toms;
  std::set<int> bass_drum;
  for (const Message& m : mido_messages(out)) {
    if (m.type != "note_on") continue;
    EXPECT_EQ(m.channel(), 9);
    const int key = m.number("note");
    // Voice 8's notes lie one a tick apart, voice 6's only in the first three.
    if (key == 36) {
      bass_drum.insert(key);
    } else {
      toms.push_back(key);
    }
  }
  std::vector<int> expected;
  for (const Band& band : bands) expected.push_back(band.key);
  EXPECT_EQ(toms, expected);
  EXPECT_EQ(bass_drum, std::set<int>{36});

  // Four pitches of a fill give four toms, low to high.
  std::vector<int> fill;
  for (const int16_t pitch : {43, 48, 55, 60}) fill.push_back(tuneweld::gm_tom_key(pitch));
  EXPECT_EQ(fill, (std::vector<int>{41, 45, 47, 50}));

  // The summary tells the keys each drum voice played, and its channel.
  fixture::TempDir& dir = *out.dir;
  const fixture::ProgramRun text = fixture::run_tuneweld(dir.path(), {"--gm", "--info", "song"});
  EXPECT_NE(text.output.find("; drums on channel 10, keys 41, 43, 45, 47, 48, 50\n"), std::string::npos)
      << text.output;
  EXPECT_NE(text.output.find("; drums on channel 10, key 36\n"), std::string::npos) << text.output;
  const fixture::ProgramRun json = fixture::run_tuneweld(dir.path(), {"--gm", "--json", "song"});
  const nlohmann::json info = nlohmann::json::parse(json.output);
  const std::vector<std::vector<int>> keys = {{36}, {38}, {41, 43, 45, 47, 48, 50}, {49}, {42}};
  for (std::size_t v = 0; v < 11; ++v) {
    const nlohmann::json& voice = info["voices"][v];
    if (v < 6) {
      EXPECT_FALSE(voice.contains("gm_channel")) << v;
      EXPECT_FALSE(voice.contains("gm_keys")) << v;
      continue;
    }
    EXPECT_EQ(voice["gm_channel"], 10) << v;
    EXPECT_EQ(voice["gm_keys"].get<std::vector<int>>(), keys[v - 6]) << v;
  }
  // Without --gm the voices have no General MIDI channel.
  const nlohmann::json mdi = nlohmann::json::parse(fixture::run_tuneweld(dir.path(), {"--json", "song"}).output);
  EXPECT_FALSE(mdi["voices"][8].contains("gm_keys"));
}

// The bundled example as a user first converts it to General MIDI: a program
// for every voice that has notes, chosen by the table alone, and no warning.
TEST(GmRendition, ExampleGetsAProgramForEveryVoice) {
  fixture::TempDir dir;
  for (const char* name : {"example.rol", "example.bnk"}) {
    dir.write(name, fixture::read_file(std::string(TUNEWELD_SOURCE_DIR) + "/examples/" + name));
  }
  const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), {"--gm", "example", "/bexample"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  const fixture::ProgramRun dump = fixture::run_program(dir.path(), {PYTHON, MIDO_DUMP, "example.mid"});
  ASSERT_EQ(dump.status, 0) << dump.errors;
  std::set<int> with_program;
  std::set<int> with_notes;
  std::istringstream lines(dump.output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find("channel=");
    if (at == std::string::npos) continue;
    const int channel = std::stoi(line.substr(at + 8));
    if (line.find("program_change") != std::string::npos) with_program.insert(channel);
    if (line.find("note_on") != std::string::npos) {
      EXPECT_EQ(with_program.count(channel), 1u) << "a note before its channel's program: " << line;
      with_notes.insert(channel);
    }
  }
  EXPECT_EQ(with_notes, (std::set<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(with_program, with_notes);
}

TEST(GmRendition, MapThatCannotBeReadStopsTheRunBeforeAnythingIsOpened) {
  struct Case {
    const char* label;
    const char* map;  // nullptr: no map file
    std::string errors;
  };
  const std::vector<Case> cases = {
      {"missing", nullptr, "tuneweld: my.map: No such file or directory\n"},
      {"bad program", "FLUTE 74\nOBOE 0\n", "tuneweld: my.map: line 2: program must be a number from 1 to 128\n"},
      {"name alone", "\n\nFLUTE\n", "tuneweld: my.map: line 3: no program after the name\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fixture::TempDir dir;
    fixture::Song song;
    song.voice(0).notes = {{60, 4}};
    dir.write("SONG.ROL", song.bytes());
    // Without a bank: the map's failure comes before the bank is looked for.
    if (c.map != nullptr) dir.write("my.map", Bytes(c.map, c.map + std::string(c.map).size()));
    const std::vector<std::string> before = dir.list();
    const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), {"song", "--gm-map=my.map"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(dir.list(), before);
  }
}

// ---- Channels ----

TEST(GmRendition, ChannelLayoutOfBothModes) {
  for (const uint8_t sound_mode : {0, 1}) {
    SCOPED_TRACE(sound_mode == 0 ? "eleven voices" : "nine voices");
    fixture::Song song;
    song.ticks_per_beat = 4;
    song.sound_mode = sound_mode;
    for (int v = 0; v < 11; ++v) {
      // Two notes a voice, of numbers that are no drum keys, and a bend.
      song.voice(v).notes = {{static_cast<int16_t>(70 + v), 2}, {static_cast<int16_t>(90 - v), 3}};
      song.voice(v).pitches = {{1, 1.5f}};
    }
    const std::vector<Message> messages = mido_messages(convert_gm(song));

    std::set<std::pair<int, int>> expected_notes;  // channel, key
    std::set<int> bent;
    for (int v = 0; v < 11; ++v) {
      if (sound_mode == 0 && v >= 6) {
        // The toms by pitch: both of voice 8's notes lie above 60.
        const int keys[5] = {36, 38, 50, 49, 42};
        expected_notes.insert({9, keys[v - 6]});
      } else if (sound_mode == 0 || v < 9) {
        expected_notes.insert({v, 70 + v});
        expected_notes.insert({v, 90 - v});
        bent.insert(v);
      }
    }
    std::set<std::pair<int, int>> notes;
    std::set<int> bends;
    std::map<std::pair<int, int>, int> sounding;  // note-ons not yet ended
    int note_ons = 0;
    for (const Message& m : messages) {
      if (m.type == "pitchwheel") bends.insert(m.channel());
      if (m.type != "note_on" && m.type != "note_off") continue;
      const std::pair<int, int> key{m.channel(), m.number("note")};
      if (m.type == "note_on") {
        EXPECT_GT(m.number("velocity"), 0);
        EXPECT_EQ(sounding[key]++, 0) << "a note started twice on channel " << key.first;
        notes.insert(key);
        ++note_ons;
      } else {
        EXPECT_EQ(sounding[key]--, 1) << "a note-off on channel " << key.first << " key " << key.second
                                      << " that ends no note";
      }
    }
    EXPECT_EQ(notes, expected_notes);
    EXPECT_EQ(bends, bent) << "no bends on the percussion channel";
    EXPECT_EQ(note_ons, sound_mode == 0 ? 6 * 2 + 5 * 2 : 9 * 2);
    for (const auto& [key, count] : sounding) EXPECT_EQ(count, 0) << "channel " << key.first << " key " << key.second;
  }
}

// ---- Volume ----

// Voice 0 (melodic): volume 0.5 folded into its first note, 0.25 in the
// middle of it, 0.25 again folded into its second note (already sent), 1.0
// folded into its third. Voice 1 (melodic) never changes its volume. Voice 6
// (the bass drum) plays at 127 before its first change, then 0.5 folded into
// its second note. Voice 6's bend writes nothing; voice 0's does.
TEST(GmRendition, ChannelVolumeFollowsTheVoiceAndDrumsTakeItAsVelocity) {
  fixture::Song song;
  song.ticks_per_beat = 4;
  song.sound_mode = 0;
  song.tempo = {{0, 1.0f}};
  song.voice(0).notes = {{60, 4}, {62, 4}, {64, 4}};
  song.voice(0).volumes = {{0, 0.5f}, {2, 0.25f}, {4, 0.25f}, {8, 1.0f}};
  song.voice(0).pitches = {{1, 1.5f}};
  song.voice(1).notes = {{50, 12}};
  song.voice(6).notes = {{35, 2}, {35, 2}, {35, 2}};
  song.voice(6).volumes = {{2, 0.5f}};
  song.voice(6).pitches = {{1, 0.5f}};
  const fixture::Converted out = convert_gm(song);
  EXPECT_EQ(joined(song_lines(mido_messages(out))), joined({
                                                         "0 control_change channel=0 control=7 value=63",
                                                         "0 note_on channel=0 note=60 velocity=100",
                                                         // after the note whose voice took a volume
                                                         "0 set_tempo tempo=500000",
                                                         "0 note_on channel=1 note=50 velocity=100",
                                                         "0 note_on channel=9 note=36 velocity=127",
                                                         "105 pitchwheel channel=0 pitch=4096",
                                                         "210 note_off channel=9 note=36 velocity=127",
                                                         "210 control_change channel=0 control=7 value=31",
                                                         "210 note_on channel=9 note=36 velocity=63",
                                                         "420 note_off channel=0 note=60 velocity=100",
                                                         "420 note_off channel=9 note=36 velocity=63",
                                                         "420 note_on channel=0 note=62 velocity=100",
                                                         "420 note_on channel=9 note=36 velocity=63",
                                                         "630 note_off channel=9 note=36 velocity=63",
                                                         "840 note_off channel=0 note=62 velocity=100",
                                                         "840 control_change channel=0 control=7 value=127",
                                                         "840 note_on channel=0 note=64 velocity=100",
                                                         "1260 note_off channel=0 note=64 velocity=100",
                                                         "1260 note_off channel=1 note=50 velocity=100",
                                                         "1260 end_of_track",
                                                     }));
}

// A drum note at volume 0 would be a note-on of velocity 0, which is a
// note-off: it is left out with its note-off, and the time goes on.
TEST(GmRendition, SilentDrumNoteIsLeftOutWithItsNoteOff) {
  fixture::Song song;
  song.ticks_per_beat = 4;
  song.sound_mode = 0;
  song.tempo = {{0, 1.0f}};
  song.voice(7).notes = {{40, 2}, {40, 2}};
  song.voice(7).volumes = {{0, 0.0f}, {2, 1.0f}};
  EXPECT_EQ(joined(song_lines(mido_messages(convert_gm(song)))), joined({
                                                                     "0 set_tempo tempo=500000",
                                                                     "210 note_on channel=9 note=38 velocity=127",
                                                                     "420 note_off channel=9 note=38 velocity=127",
                                                                     "420 end_of_track",
                                                                 }));
}

// ---- Time ----

// At 48 ticks a beat (420 / 48 = 8.75) short notes on two voices: every note
// starts at its song tick × 420 ÷ 48, truncated, however many came before.
TEST(GmRendition, EveryNoteStartsAtItsOwnSongTick) {
  fixture::Song song;
  song.ticks_per_beat = 48;
  song.sound_mode = 1;
  std::vector<std::pair<int, long>> expected;  // channel, output tick of each note-on
  for (int v = 0; v < 2; ++v) {
    long tick = 0;
    if (v == 1) {
      song.voice(v).notes.push_back({0, 5});  // a rest first
      tick = 5;
    }
    for (int i = 0; i < 300; ++i) {
      const int16_t duration = static_cast<int16_t>(1 + (i * 7 + v) % 5);
      song.voice(v).notes.push_back({static_cast<int16_t>(60 + i % 12), duration});
      expected.push_back({v, tick * 420 / 48});
      tick += duration;
    }
  }
  std::vector<std::pair<int, long>> starts;
  for (const Message& m : mido_messages(convert_gm(song))) {
    if (m.type == "note_on") starts.push_back({m.channel(), m.tick});
  }
  std::sort(expected.begin(), expected.end());
  std::sort(starts.begin(), starts.end());
  EXPECT_EQ(starts, expected);
}

struct TimeCase {
  const char* label;
  std::vector<fixture::Value> tempo;
  std::vector<fixture::Note> voice0;
  std::vector<fixture::Note> voice1;
  std::vector<std::string> expected;     // the tempo events and End of track, at their ticks
};

TEST(GmRendition, OpeningTempoAndEndOfTrack) {
  const std::vector<TimeCase> cases = {
      {"no tempo event: the basic tempo at tick 0", {}, {{60, 4}}, {},
       {"0 set_tempo tempo=750000", "420 end_of_track"}},
      {"a tempo event at tick 0 stands alone", {{0, 2.0f}}, {{60, 4}}, {},
       {"0 set_tempo tempo=375000", "420 end_of_track"}},
      {"a later first tempo event gets the basic tempo before it", {{2, 2.0f}}, {{60, 4}}, {},
       {"0 set_tempo tempo=750000", "210 set_tempo tempo=375000", "420 end_of_track"}},
      {"a trailing rest keeps its time", {}, {{60, 4}, {0, 8}}, {},
       {"0 set_tempo tempo=750000", "1260 end_of_track"}},
      {"a silent voice 0 keeps the tempo changes", {{0, 1.0f}, {2, 2.0f}}, {}, {{62, 4}},
       {"0 set_tempo tempo=750000", "210 set_tempo tempo=375000", "420 end_of_track"}},
      {"the longest note track sets the end", {}, {{60, 4}}, {{62, 2}, {0, 18}},
       {"0 set_tempo tempo=750000", "2100 end_of_track"}},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.label);
    fixture::Song song;
    song.ticks_per_beat = 4;
    song.basic_tempo = 80.0f;
    song.tempo = c.tempo;
    song.voice(0).notes = c.voice0;
    song.voice(1).notes = c.voice1;
    std::vector<std::string> seen;
    for (const std::string& line : song_lines(mido_messages(convert_gm(song)))) {
      if (line.find("set_tempo") != std::string::npos || line.find("end_of_track") != std::string::npos) {
        seen.push_back(line);
      }
    }
    EXPECT_EQ(joined(seen), joined(c.expected));
  }
}

// ---- Sound ----

// A long organ note: its last quarter under a fade to 0.2 is at least 6 dB
// quieter than without the fade, as FluidSynth renders them.
TEST(GmRendition, VolumeFadeIsHeardInFluidSynth) {
  for (const std::string& tool : {FLUIDSYNTH, SOUND_FONT, PYTHON, WAV_LEVEL}) {
    ASSERT_EQ(::access(tool.c_str(), R_OK), 0) << tool << " is missing: run scripts/setup --test";
  }
  // 120 a minute at 4 ticks a beat: 8 ticks a second; the note lasts 4 s.
  const auto level_of_last_quarter = [](bool fade) {
    fixture::Song song;
    song.ticks_per_beat = 4;
    song.tempo = {{0, 1.0f}};
    song.voice(0).notes = {{60, 32}};
    song.voice(0).instruments = {{0, "ORGAN"}};
    song.voice(0).volumes = {{0, 1.0f}};
    if (fade) {
      for (int16_t tick = 8; tick <= 24; tick += 2) {
        song.voice(0).volumes.push_back({tick, 1.0f - 0.8f * static_cast<float>(tick - 8) / 16.0f});
      }
    }
    const fixture::Converted out = convert_gm(song);
    const fixture::ProgramRun render = fixture::run_program(
        out.dir->path(), {FLUIDSYNTH, "-ni", "-q", "-F", "song.wav", "-r", "44100", SOUND_FONT, "SONG.MID"});
    EXPECT_EQ(render.status, 0) << render.output << render.errors;
    const fixture::ProgramRun level =
        fixture::run_program(out.dir->path(), {PYTHON, WAV_LEVEL, "song.wav", "3.0", "4.0"});
    EXPECT_EQ(level.status, 0) << level.errors;
    return std::stod(level.output);
  };
  const double full = level_of_last_quarter(false);
  const double faded = level_of_last_quarter(true);
  RecordProperty("full_db", std::to_string(full));
  RecordProperty("faded_db", std::to_string(faded));
  EXPECT_GT(full, -60.0) << "the organ sounds";
  EXPECT_GE(full - faded, 6.0) << "full " << full << " dB, faded " << faded << " dB";
}

}  // namespace
