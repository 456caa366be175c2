// The General MIDI program of an instrument name: the built-in table on names
// a song would hold, the map file's precedence, and the map file's errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "common/records.h"
#include "fixture/files.h"
#include "conversion/gm_map.h"
#include "conversion/gm_program_table.h"
#include "conversion/gm_programs.h"

namespace {

using tuneweld::GmMap;
using tuneweld::GmMapProblem;
using tuneweld::GmProgram;
using Source = tuneweld::GmProgram::Source;

constexpr int PERC = -1;     // a percussion instrument: known, no program
constexpr int UNKNOWN = -2;  // neither map nor table knows it

struct NameCase {
  std::string name;
  int gm;  // the program as General MIDI lists it (1 to 128), or PERC or UNKNOWN
};

// The answer, its program numbered as General MIDI lists it.
std::string describe(const GmProgram& answer) {
  switch (answer.source) {
    case Source::Map:
      return "map " + std::to_string(answer.program + 1);
    case Source::Table:
      return "table " + std::to_string(answer.program + 1);
    case Source::Percussion:
      return "percussion";
    case Source::Unknown:
      return "unknown";
  }
  return "?";
}

void expect_table_answer(const GmProgram& answer, int gm, const std::string& name) {
  if (gm == PERC) {
    EXPECT_EQ(answer.source, Source::Percussion) << name << ": " << describe(answer);
    EXPECT_FALSE(answer.has_program()) << name;
  } else if (gm == UNKNOWN) {
    EXPECT_EQ(answer.source, Source::Unknown) << name << ": " << describe(answer);
    EXPECT_FALSE(answer.has_program()) << name;
  } else {
    EXPECT_EQ(answer.source, Source::Table) << name << ": " << describe(answer);
    EXPECT_TRUE(answer.has_program()) << name;
    // The file holds the program one lower than General MIDI numbers it.
    EXPECT_EQ(answer.program, gm - 1) << name;
  }
}

// Instrument names as songs hold them, and the program a musician expects.
TEST(GmTable, NamesOfSongsChooseTheExpectedProgram) {
  const std::vector<NameCase> cases = {
      // Case and a trailing number do not matter.
      {"PIANO1", 1}, {"piano2", 1}, {"Piano", 1}, {"pIaNo12", 1}, {"PIANO-3", 1}, {"PIANO 4", 1},
      {"E-PIANO", 5}, {"EPIANO1", 5}, {"ElPiano2", 5}, {"E.PIANO", 5},
      {"EPIANO2", 5},  // a number is ignored even where General MIDI has a second program
      {"HARPSI1", 7}, {"harpsich", 7}, {"CLAV1", 8}, {"CELESTA", 9}, {"GLOCK1", 10},
      {"MUSICBOX", 11}, {"VIBRA1", 12}, {"MARIMBA1", 13}, {"XYLO1", 14}, {"TUBEBELL", 15},
      {"ORGAN2", 17}, {"CHURCH", 20}, {"ACCORDN", 22}, {"HARMONIC", 23},
      {"GUITAR1", 25}, {"DISTGTR", 31}, {"BASS3", 33}, {"bass10", 33}, {"BASS 2", 33},
      {"ELECBASS", 34}, {"FRETLESS", 36}, {"SLAPBAS2", 37}, {"SYNBASS1", 39},
      {"VIOLIN1", 41}, {"VIOLA", 42}, {"CELLO", 43}, {"PIZZ", 46}, {"HARP", 47}, {"TIMPANI", 48},
      {"STRINGS1", 49}, {"CHOIR", 53}, {"TRUMPET1", 57}, {"TROMBONE", 58}, {"TUBA", 59},
      {"HORN", 61}, {"FR HORN", 61}, {"BRASS1", 62}, {"SAX1", 66}, {"TENORSAX", 67},
      {"OBOE", 69}, {"BASSOON", 71}, {"CLARINET", 72}, {"PICCOLO", 73}, {"FLUTE1", 74},
      {"RECORDER", 75}, {"PANFLUTE", 76}, {"SYNTH1", 81}, {"PAD", 89}, {"SITAR", 105},
      {"BANJO", 106}, {"KOTO", 108}, {"BAGPIPE", 110}, {"STEELDRM", 115}, {"WOODBLK", 116},
      {"MELOTOM", 118}, {"Helicopt", 126}, {"GUNSHOT", 128},
      // The percussion voices' instruments.
      {"SNARE1", PERC}, {"BDRUM1", PERC}, {"TOM1", PERC}, {"tom2", PERC}, {"CYMBAL1", PERC},
      {"HIHAT1", PERC}, {"hihat", PERC},
      // Unknown names, and names with odd bytes.
      {"", UNKNOWN}, {"123", UNKNOWN}, {"PIAN", UNKNOWN}, {"PIANOS", UNKNOWN}, {"XPIANO", UNKNOWN},
      {"PIANO1A", UNKNOWN}, {"PIANO\xB0", UNKNOWN}, {"\xE9PIANO", UNKNOWN}, {"PIA*NO", UNKNOWN},
      {"BASS\t1", UNKNOWN}, {"PIANO\x01", UNKNOWN}, {"MYSOUND1", UNKNOWN},
      {std::string(9, '\xFF'), UNKNOWN},
  };
  const GmMap no_map;
  for (const NameCase& c : cases) expect_table_answer(tuneweld::gm_program_of(c.name, no_map), c.gm, c.name);
}

// A song's 9-byte name field with no terminating zero gives a 9-letter name.
TEST(GmTable, NineByteFieldWithoutZero) {
  const std::vector<NameCase> cases = {{"HARMONICA", 23}, {"CLARINET1", 72}, {"SNAREDRM1", PERC},
                                       {"PIANOXXXX", UNKNOWN}};
  const GmMap no_map;
  for (const NameCase& c : cases) {
    ASSERT_EQ(c.name.size(), tuneweld::NAME_FIELD_SIZE);
    tuneweld::InstrumentEvent event;
    event.bytes[0] = event.bytes[1] = 0;
    for (std::size_t i = 0; i < tuneweld::NAME_FIELD_SIZE; ++i) event.bytes[2 + i] = static_cast<uint8_t>(c.name[i]);
    event.bytes[11] = 'Z';  // the bytes after the field are not part of the name
    expect_table_answer(tuneweld::gm_program_of(event.name(), no_map), c.gm, c.name);
  }
}

TEST(GmTable, StemRule) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"E-Piano 2", "EPIANO"}, {"BASS3", "BASS"}, {"piano_12", "PIANO"}, {"123", ""}, {"", ""},
      {"B3ORGAN", "B3ORGAN"}, {"A1B2", "A1B"}, {"\xB0piano", "\xB0PIANO"}, {"SAX 1 ", "SAX"},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(tuneweld::instrument_stem(name), stem) << name;
}

// The table's own consistency: every stem fits a song's name field and,
// written as a song would hold it, chooses its own row. Two rows giving one
// stem, or a stem the rule would cut (a trailing digit), fail here.
TEST(GmTable, EveryStemChoosesItsOwnRow) {
  const GmMap no_map;
  for (const tuneweld::GmTableRow& row : tuneweld::gm_program_table()) {
    for (std::string_view stem : row.stems) {
      if (stem.empty()) continue;
      const std::string name(stem);
      EXPECT_LE(name.size(), tuneweld::NAME_FIELD_SIZE) << name;
      expect_table_answer(tuneweld::gm_program_of(name, no_map), row.number == tuneweld::PERCUSSION ? PERC : row.number,
                          name);
    }
  }
}

TEST(GmTable, ProgramsInGeneralMidiOrder) {
  const auto table = tuneweld::gm_program_table();
  ASSERT_GE(table.size(), 128u);
  for (std::size_t i = 0; i < 128; ++i) {
    EXPECT_EQ(table[i].number, i + 1);
    // Every program is reached by a stem of its own, except the second of a
    // numbered pair, whose name reaches the first.
    const bool twin = table[i].name.ends_with(" 2");
    EXPECT_TRUE(twin || !table[i].stems[0].empty()) << table[i].name;
  }
  EXPECT_EQ(tuneweld::gm_program_name(0), "Acoustic Grand Piano");
  EXPECT_EQ(tuneweld::gm_program_name(56), "Trumpet");
  EXPECT_EQ(tuneweld::gm_program_name(127), "Gunshot");
  EXPECT_EQ(tuneweld::gm_program_name(128), "");
}

GmMap parsed(const std::string& text) {
  GmMap map;
  const auto error = tuneweld::parse_gm_map(text, "test.map", map);
  EXPECT_FALSE(error) << "line " << error->line;
  return map;
}

void expect_answers(const GmMap& map, const std::vector<std::pair<std::string, GmProgram>>& cases) {
  for (const auto& [name, expected] : cases) {
    const GmProgram answer = tuneweld::gm_program_of(name, map);
    EXPECT_EQ(describe(answer), describe(expected)) << name;
  }
}

GmProgram from_map(int gm) { return {Source::Map, static_cast<uint8_t>(gm - 1)}; }
GmProgram from_table(int gm) { return {Source::Table, static_cast<uint8_t>(gm - 1)}; }

TEST(GmMapFile, Precedence) {
  const GmMap map = parsed(
      "# my own programs\n"
      "\n"
      "PIANO1    5\n"
      "PIANO*    2\n"
      "piano1*   3   # longer than PIANO*\n"
      "P*        4\n"
      "BASS*     40\n"
      "bass*     39\n"  // replaces BASS*: the same name in other letters
      "STRINGS1  52\n"
      "STRINGS1  51\n"
      "SNARE*    119\n"
      "\t\xB0TRUMP\t60\n");
  expect_answers(map, {
                          {"PIANO1", from_map(5)},   // exact beats every prefix
                          {"piano1", from_map(5)},   // letters without regard to case
                          {"PIANO12", from_map(3)},  // the longer prefix
                          {"PIANO2", from_map(2)},
                          {"PIANO", from_map(2)},    // a prefix also matches the whole name
                          {"PIZZ", from_map(4)},     // map beats table
                          {"BASS3", from_map(39)},   // the later line
                          {"STRINGS1", from_map(51)},
                          {"STRINGS2", from_table(49)},  // an exact name matches only itself
                          {"SNARE1", from_map(119)},     // the map gives even a percussion name a program
                          {"\xB0trump", from_map(60)},
                          {"\xB0TRUMPET", {Source::Unknown, 0}},
                          {"GUITAR", from_table(25)},
                          {"HIHAT", {Source::Percussion, 0}},
                          {"ZZZ", {Source::Unknown, 0}},
                      });
}

TEST(GmMapFile, LoneStarBeginsEveryName) {
  const GmMap map = parsed("* 1\r\nTUBA 60\r\nT* 58\r\n");
  expect_answers(map, {{"TUBA", from_map(60)}, {"TRUMPET", from_map(58)}, {"FLUTE", from_map(1)},
                       {"", from_map(1)}, {"HIHAT", from_map(1)}});
}

TEST(GmMapFile, AcceptedForms) {
  const GmMap map = parsed(
      "\xEF\xBB\xBF"  // a byte-order mark, as some editors write
      "ORGAN 007\n"
      "   \t  \n"
      "ABCDEFGHI* 128 #nine letters and a star\n"
      "LAST 100");  // no line feed at the end
  expect_answers(map, {{"organ", from_map(7)}, {"ABCDEFGHI", from_map(128)}, {"LAST", from_map(100)}});
}

struct ErrorCase {
  std::string text;
  GmMapProblem problem;
  int line;
};

TEST(GmMapFile, LinesThatCannotBeRead) {
  const std::vector<ErrorCase> cases = {
      {"PIANO x\n", GmMapProblem::BadProgram, 1},
      {"PIANO 0\n", GmMapProblem::BadProgram, 1},
      {"# header\n\nPIANO 129\n", GmMapProblem::BadProgram, 3},
      {"PIANO -5", GmMapProblem::BadProgram, 1},
      {"PIANO +5", GmMapProblem::BadProgram, 1},
      {"PIANO 1.0", GmMapProblem::BadProgram, 1},
      {"PIANO 0x10", GmMapProblem::BadProgram, 1},
      {"PIANO 4294967297", GmMapProblem::BadProgram, 1},
      {"PIANO 12#grand", GmMapProblem::BadProgram, 1},
      {"PIANO 1\nBASS\n", GmMapProblem::NoProgram, 2},
      {"BASS   # the program is forgotten\n", GmMapProblem::NoProgram, 1},
      {"A 1\nB 2\nC", GmMapProblem::NoProgram, 3},
      {"PIANO 1 2\n", GmMapProblem::ExtraWords, 1},
      {"FRENCH HORN 61\n", GmMapProblem::BadProgram, 1},
      {"PIANO 1 grand\n", GmMapProblem::ExtraWords, 1},
      {"ABCDEFGHIJ 5\n", GmMapProblem::NameTooLong, 1},
      {"OK 1\nABCDEFGHIJ* 5\n", GmMapProblem::NameTooLong, 2},
      {"PI*NO 5\n", GmMapProblem::StarInsideName, 1},
      {"PIANO** 5\n", GmMapProblem::StarInsideName, 1},
      {std::string("A 1\r\nB 2\r\nPIANO\0 5\r\n", 20), GmMapProblem::ZeroByte, 3},
      {"A 1\r\nB 2\r\nC 300\r\n", GmMapProblem::BadProgram, 3},
  };
  for (const ErrorCase& c : cases) {
    GmMap map;
    map.set("KEPT", false, 9);
    const auto error = tuneweld::parse_gm_map(c.text, "my.map", map);
    ASSERT_TRUE(error) << c.text;
    EXPECT_EQ(error->problem, c.problem) << c.text;
    EXPECT_EQ(error->line, c.line) << c.text;
    EXPECT_EQ(error->path, "my.map");
    // The map is as it was: no line of a broken file counts.
    EXPECT_EQ(map.program_of("KEPT"), 9) << c.text;
    EXPECT_FALSE(map.program_of("A")) << c.text;
    EXPECT_FALSE(map.program_of("PIANO")) << c.text;
  }
}

TEST(GmMapFile, ReadFromDisk) {
  fixture::TempDir dir;
  const std::string text = "# mine\nPIANO* 2\nTUBA 60\n";
  dir.write("mine.map", std::vector<uint8_t>(text.begin(), text.end()));
  GmMap map;
  ASSERT_FALSE(tuneweld::read_gm_map(dir.at("mine.map"), map));
  expect_answers(map, {{"PIANO1", from_map(2)}, {"tuba", from_map(60)}, {"FLUTE", from_table(74)}});

  const std::string broken = "PIANO* 2\nTUBA sixty\n";
  dir.write("broken.map", std::vector<uint8_t>(broken.begin(), broken.end()));
  GmMap untouched;
  const auto bad_line = tuneweld::read_gm_map(dir.at("broken.map"), untouched);
  ASSERT_TRUE(bad_line);
  EXPECT_EQ(bad_line->problem, GmMapProblem::BadProgram);
  EXPECT_EQ(bad_line->line, 2);
  EXPECT_EQ(bad_line->path, dir.at("broken.map"));
  EXPECT_TRUE(untouched.empty());
}

TEST(GmMapFile, FilesThatCannotBeRead) {
  fixture::TempDir dir;
  GmMap map;
  const auto missing = tuneweld::read_gm_map(dir.at("none.map"), map);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->problem, GmMapProblem::CannotRead);
  EXPECT_EQ(missing->system_error, ENOENT);
  EXPECT_EQ(missing->line, 0);
  EXPECT_EQ(missing->path, dir.at("none.map"));

  // A link that leads nowhere is a name that is not there.
  ASSERT_EQ(::symlink("none.map", dir.at("dangling.map").c_str()), 0);
  const auto dangling = tuneweld::read_gm_map(dir.at("dangling.map"), map);
  ASSERT_TRUE(dangling);
  EXPECT_EQ(dangling->problem, GmMapProblem::CannotRead);
  EXPECT_EQ(dangling->system_error, ENOENT);

  // A folder, and an endless device, are no plain files: refused unread.
  dir.make_folder("folder.map");
  for (const std::string& path : {dir.at("folder.map"), std::string("/dev/zero")}) {
    const auto special = tuneweld::read_gm_map(path, map);
    ASSERT_TRUE(special) << path;
    EXPECT_EQ(special->problem, GmMapProblem::NotPlainFile) << path;
    EXPECT_EQ(special->path, path);
  }

  // A map one byte over the limit, of comments only, is refused whole.
  std::vector<uint8_t> large(tuneweld::GM_MAP_SIZE_LIMIT + 1, '#');
  for (std::size_t i = 79; i < large.size(); i += 80) large[i] = '\n';
  dir.write("large.map", large);
  const auto too_large = tuneweld::read_gm_map(dir.at("large.map"), map);
  ASSERT_TRUE(too_large);
  EXPECT_EQ(too_large->problem, GmMapProblem::TooLarge);

  // At the limit it is read.
  large.pop_back();
  dir.write("limit.map", large);
  EXPECT_FALSE(tuneweld::read_gm_map(dir.at("limit.map"), map));
  EXPECT_TRUE(map.empty());
}

}  // namespace
