// The General MIDI program of an instrument name: the built-in table on names
// a song would hold, the map file's precedence, and the map file's errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <set>
#include <sstream>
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

// General MIDI's families of eight programs, in its order: the family of
// program n (1 to 128) is (n - 1) / 8.
enum Family {
  PIANO, CHROMATIC, ORGAN, GUITAR, BASS, STRINGS, ENSEMBLE, BRASS,
  REED, PIPE, LEAD, PAD, EFFECTS, ETHNIC, PERCUSSIVE, SOUND_EFFECTS,
  NONE,  // for PERC and UNKNOWN
};

struct NameCase {
  std::string name;
  Family family;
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

void expect_cases(const std::vector<NameCase>& cases) {
  const GmMap no_map;
  for (const NameCase& c : cases) {
    const GmProgram answer = tuneweld::gm_program_of(c.name, no_map);
    // The family first, then the very program the table chose.
    const Family family = answer.has_program() ? static_cast<Family>(answer.program / 8) : NONE;
    EXPECT_EQ(family, c.family) << c.name << ": " << describe(answer);
    EXPECT_EQ(c.family == NONE, c.gm < 0) << c.name << ": a row of the test itself";
    expect_table_answer(answer, c.gm, c.name);
  }
}

// Instrument names as songs hold them, and the program a musician expects.
TEST(GmTable, NamesOfSongsChooseTheExpectedProgram) {
  expect_cases({
      // Case, blanks, "-", "_", "." and digits do not matter.
      {"PIANO1", PIANO, 1}, {"piano2", PIANO, 1}, {"Piano", PIANO, 1}, {"pIaNo12", PIANO, 1},
      {"PIANO-3", PIANO, 1}, {"PIANO 4", PIANO, 1}, {"PIA1NO", PIANO, 1},
      {"E-PIANO", PIANO, 5}, {"EPIANO1", PIANO, 5}, {"ElPiano2", PIANO, 5}, {"E.PIANO", PIANO, 5},
      {"EPIANO2", PIANO, 5},  // a number is ignored even where General MIDI has a second program
      {"HARPSI1", PIANO, 7}, {"harpsich", PIANO, 7}, {"CLAV1", PIANO, 8}, {"CELESTA", CHROMATIC, 9},
      {"GLOCK1", CHROMATIC, 10}, {"MUSICBOX", CHROMATIC, 11}, {"VIBRA1", CHROMATIC, 12},
      {"MARIMBA1", CHROMATIC, 13}, {"XYLO1", CHROMATIC, 14}, {"TUBEBELL", CHROMATIC, 15},
      {"ORGAN2", ORGAN, 17}, {"CHURCH", ORGAN, 20}, {"ACCORDN", ORGAN, 22},
      {"GUITAR1", GUITAR, 25}, {"DISTGTR", GUITAR, 31}, {"BASS3", BASS, 33}, {"bass10", BASS, 33},
      {"BASS 2", BASS, 33}, {"ELECBASS", BASS, 34}, {"FRETLESS", BASS, 36}, {"SLAPBAS2", BASS, 37},
      {"SYNBASS1", BASS, 39}, {"VIOLIN1", STRINGS, 41}, {"VIOLA", STRINGS, 42}, {"CELLO", STRINGS, 43},
      {"PIZZ", STRINGS, 46}, {"HARP", STRINGS, 47}, {"TIMPANI", STRINGS, 48}, {"STRINGS1", ENSEMBLE, 49},
      {"CHOIR", ENSEMBLE, 53}, {"TRUMPET1", BRASS, 57}, {"TROMBONE", BRASS, 58}, {"TUBA", BRASS, 59},
      {"HORN", BRASS, 61}, {"FR HORN", BRASS, 61}, {"BRASS1", BRASS, 62}, {"SAX1", REED, 66},
      {"TENORSAX", REED, 67}, {"OBOE", REED, 69}, {"BASSOON", REED, 71}, {"CLARINET", REED, 72},
      {"PICCOLO", PIPE, 73}, {"FLUTE1", PIPE, 74}, {"RECORDER", PIPE, 75}, {"PANFLUTE", PIPE, 76},
      {"SYNTH1", LEAD, 81}, {"PAD", PAD, 89}, {"SITAR", ETHNIC, 105}, {"BANJO", ETHNIC, 106},
      {"KOTO", ETHNIC, 108}, {"BAGPIPE", ETHNIC, 110}, {"STEELDRM", PERCUSSIVE, 115},
      {"WOODBLK", PERCUSSIVE, 116}, {"MELOTOM", PERCUSSIVE, 118}, {"Helicopt", SOUND_EFFECTS, 126},
      {"GUNSHOT", SOUND_EFFECTS, 128},
      // A word anywhere in the name, not only the whole name.
      {"PIAN", PIANO, 1}, {"PIANOS", PIANO, 1}, {"XPIANO", PIANO, 1}, {"PIANO1A", PIANO, 1},
      {"PIANO\xB0", PIANO, 1}, {"\xE9PIANO", PIANO, 1}, {"PIANO\x01", PIANO, 1}, {"BASS\t1", BASS, 33},
      {"MYFLUTE", PIPE, 74}, {"OLDORGAN", ORGAN, 17}, {"BIGBRASS", BRASS, 62},
      // The percussion voices' instruments.
      {"SNARE1", NONE, PERC}, {"BDRUM1", NONE, PERC}, {"TOM1", NONE, PERC}, {"tom2", NONE, PERC},
      {"CYMBAL1", NONE, PERC}, {"HIHAT1", NONE, PERC}, {"hihat", NONE, PERC}, {"KICKDRUM", NONE, PERC},
      {"BASSDRUM", NONE, PERC}, {"BASSDRM", NONE, PERC}, {"SNAREDRM", NONE, PERC}, {"TOMS", NONE, PERC},
      // Names that hold no word, and names with odd bytes.
      {"", NONE, UNKNOWN}, {"123", NONE, UNKNOWN}, {"PIA*NO", NONE, UNKNOWN}, {"MYSOUND1", NONE, UNKNOWN},
      {"ZZTOP", NONE, UNKNOWN}, {"QWERTY", NONE, UNKNOWN}, {"FOO BAR", NONE, UNKNOWN},
      {std::string(9, '\xFF'), NONE, UNKNOWN},
  });
}

// The names that matter most: those of DOS banks and songs, each in the
// family a musician expects, whatever the abbreviation the eight letters
// forced.
TEST(GmTable, DosNamesAndCompoundsFindTheirFamily) {
  expect_cases({
      // Names that held a known word but missed the whole-name table.
      {"ELGUIT", GUITAR, 28}, {"ELECGUIT", GUITAR, 28}, {"ACGUIT", GUITAR, 25}, {"BASSGUIT", BASS, 34},
      {"VIOLINS", ENSEMBLE, 49}, {"WOODBASS", BASS, 33}, {"GLASSPAD", PAD, 94}, {"SOFTBELL", CHROMATIC, 9},
      {"LOGDRUM", PERCUSSIVE, 116},
      // Piano and chromatic percussion.
      {"EPIANO", PIANO, 5}, {"ELPIANO", PIANO, 5}, {"HONKYTNK", PIANO, 4}, {"HONKYPNO", PIANO, 4},
      {"HARPSI", PIANO, 7}, {"CLAV", PIANO, 8}, {"BRITEPNO", PIANO, 2}, {"BRTPIANO", PIANO, 2},
      {"ELECPIAN", PIANO, 5}, {"EGRAND", PIANO, 3}, {"GRANDPNO", PIANO, 1}, {"SYNPIANO", PIANO, 6},
      {"RHODES", PIANO, 5}, {"ACPNO", PIANO, 1}, {"UPRTPNO", PIANO, 1},
      {"GLOCK", CHROMATIC, 10}, {"VIBES", CHROMATIC, 12}, {"MARIMBA", CHROMATIC, 13},
      {"XYLO", CHROMATIC, 14}, {"DULCIMER", CHROMATIC, 16}, {"CHIMES", CHROMATIC, 15},
      {"BELLS", CHROMATIC, 15}, {"TUBBELL", CHROMATIC, 15},
      // Organ.
      {"ORGAN1", ORGAN, 17}, {"PERCORG", ORGAN, 18}, {"ROCKORG", ORGAN, 19}, {"CHURCHORG", ORGAN, 20},
      {"REEDORG", ORGAN, 21}, {"ACCORD", ORGAN, 22}, {"HARMONICA", ORGAN, 23}, {"TANGO", ORGAN, 24},
      {"HAMMOND", ORGAN, 17}, {"PIPEORGN", ORGAN, 20}, {"ELORG", ORGAN, 17}, {"JAZZORG", ORGAN, 17},
      {"MOUTHORG", ORGAN, 23},
      // Guitar.
      {"NYLONGTR", GUITAR, 25}, {"STEELGTR", GUITAR, 26}, {"JAZZGTR", GUITAR, 27}, {"CLEANGTR", GUITAR, 28},
      {"MUTEGTR", GUITAR, 29}, {"OVERDRIV", GUITAR, 30}, {"DISTGTR", GUITAR, 31}, {"HARMONIC", GUITAR, 32},
      {"GTR", GUITAR, 25}, {"GUIT", GUITAR, 25}, {"EGTR", GUITAR, 28}, {"ELECGTR", GUITAR, 28},
      {"ACOUGTR", GUITAR, 26}, {"FOLKGUIT", GUITAR, 26}, {"LEADGTR", GUITAR, 30}, {"FUZZGUIT", GUITAR, 31},
      {"ROCKGTR", GUITAR, 31}, {"MUTEDGTR", GUITAR, 29}, {"CLASSGTR", GUITAR, 25}, {"SPANGTR", GUITAR, 25},
      {"ELGUITAR", GUITAR, 28}, {"E-GUITAR", GUITAR, 28}, {"STRAT", GUITAR, 28}, {"GTRHARM", GUITAR, 32},
      // Bass.
      {"ACBASS", BASS, 33}, {"FINGBASS", BASS, 34}, {"PICKBASS", BASS, 35}, {"SLAPBASS", BASS, 37},
      {"SYNBASS", BASS, 39}, {"EBASS", BASS, 34}, {"ELBASS", BASS, 34}, {"ELECBAS", BASS, 34},
      {"SYNTHBAS", BASS, 39}, {"UPRIGHT", BASS, 33}, {"FRETBASS", BASS, 36}, {"FNGRBASS", BASS, 34},
      {"PICKBS", BASS, 35}, {"SLAP", BASS, 37}, {"FUNKBASS", BASS, 37}, {"MOOGBASS", BASS, 39},
      {"BASSGTR", BASS, 34}, {"JAZZBASS", BASS, 33},
      // Strings and ensembles.
      {"VIOLIN", STRINGS, 41}, {"VLN", STRINGS, 41}, {"VIOLA", STRINGS, 42}, {"CELLO", STRINGS, 43},
      {"CONTRABS", STRINGS, 44}, {"DBLBASS", STRINGS, 44}, {"TREMSTR", STRINGS, 45}, {"PIZZ", STRINGS, 46},
      {"PIZZSTR", STRINGS, 46}, {"HARP", STRINGS, 47}, {"TIMPANI", STRINGS, 48}, {"STRINGS", ENSEMBLE, 49},
      {"STR", ENSEMBLE, 49}, {"STRG", ENSEMBLE, 49}, {"ORCHSTR", ENSEMBLE, 49}, {"SLOWSTR", ENSEMBLE, 50},
      {"WARMSTR", ENSEMBLE, 50}, {"SYNSTR", ENSEMBLE, 51}, {"SYNTHSTR", ENSEMBLE, 51},
      {"SYNSTRGS", ENSEMBLE, 51}, {"CHOIR", ENSEMBLE, 53}, {"AAHS", ENSEMBLE, 53}, {"OOHS", ENSEMBLE, 54},
      {"VOICE", ENSEMBLE, 54}, {"SYNVOICE", ENSEMBLE, 55}, {"SYNVOX", ENSEMBLE, 55}, {"ORCHHIT", ENSEMBLE, 56},
      {"VLNS", ENSEMBLE, 49}, {"STRINGS2", ENSEMBLE, 49},
      // Brass.
      {"TRUMPET", BRASS, 57}, {"TRP", BRASS, 57}, {"TRPT", BRASS, 57}, {"TROMBONE", BRASS, 58},
      {"TUBA", BRASS, 59}, {"MUTETRP", BRASS, 60}, {"MUTTRUMP", BRASS, 60}, {"FRHORN", BRASS, 61},
      {"BRASS", BRASS, 62}, {"BRS", BRASS, 62}, {"SYNBRASS", BRASS, 63}, {"SYNBRS", BRASS, 63},
      // Reed and pipe.
      {"SOPSAX", REED, 65}, {"ALTOSAX", REED, 66}, {"TENORSAX", REED, 67}, {"BARISAX", REED, 68},
      {"SAX", REED, 66}, {"TENSAX", REED, 67}, {"SAXOPHON", REED, 66}, {"OBOE", REED, 69},
      {"ENGHORN", REED, 70}, {"ENGLHRN", REED, 70}, {"BASSOON", REED, 71}, {"CLARINET", REED, 72},
      {"CLAR", REED, 72}, {"PICCOLO", PIPE, 73}, {"FLUTE", PIPE, 74}, {"FLUT", PIPE, 74},
      {"RECORDER", PIPE, 75}, {"PANFLUTE", PIPE, 76}, {"BOTTLE", PIPE, 77}, {"SHAKU", PIPE, 78},
      {"WHISTLE", PIPE, 79}, {"OCARINA", PIPE, 80},
      // Synthesizer leads, pads and effects.
      {"SQUARE", LEAD, 81}, {"SAWTOOTH", LEAD, 82}, {"CALLIOPE", LEAD, 83}, {"CHIFF", LEAD, 84},
      {"CHARANG", LEAD, 85}, {"LEAD", LEAD, 81}, {"SYNLEAD", LEAD, 81}, {"SAWLEAD", LEAD, 82},
      {"VOXLEAD", LEAD, 86}, {"BASSLEAD", LEAD, 88}, {"LEADBASS", LEAD, 88}, {"SYNTH", LEAD, 81},
      {"SYN", LEAD, 81},
      {"FANTASIA", PAD, 89}, {"WARMPAD", PAD, 90}, {"POLYSYN", PAD, 91}, {"SPACEVOX", PAD, 92},
      {"BOWED", PAD, 93}, {"METALPAD", PAD, 94}, {"HALOPAD", PAD, 95}, {"SWEEP", PAD, 96},
      {"CHOIRPAD", PAD, 92}, {"SOFTPAD", PAD, 90}, {"SYNPAD", PAD, 89},
      {"RAIN", EFFECTS, 97}, {"SOUNDTRK", EFFECTS, 98}, {"CRYSTAL", EFFECTS, 99}, {"ATMOS", EFFECTS, 100},
      {"BRIGHTNS", EFFECTS, 101}, {"GOBLIN", EFFECTS, 102}, {"ECHOES", EFFECTS, 103}, {"SCIFI", EFFECTS, 104},
      // Ethnic, percussive and sound effects.
      {"SITAR", ETHNIC, 105}, {"BANJO", ETHNIC, 106}, {"SHAMISEN", ETHNIC, 107}, {"KOTO", ETHNIC, 108},
      {"KALIMBA", ETHNIC, 109}, {"BAGPIPE", ETHNIC, 110}, {"FIDDLE", ETHNIC, 111}, {"SHANAI", ETHNIC, 112},
      {"TINKLE", PERCUSSIVE, 113}, {"AGOGO", PERCUSSIVE, 114}, {"STEELDRM", PERCUSSIVE, 115},
      {"WOODBLK", PERCUSSIVE, 116}, {"TAIKO", PERCUSSIVE, 117}, {"MELOTOM", PERCUSSIVE, 118},
      {"SYNDRUM", PERCUSSIVE, 119}, {"REVCYMB", PERCUSSIVE, 120}, {"DRUM", PERCUSSIVE, 117},
      {"EDRUM", PERCUSSIVE, 119}, {"TINKBELL", PERCUSSIVE, 113},
      {"FRETNOIS", SOUND_EFFECTS, 121}, {"BREATH", SOUND_EFFECTS, 122}, {"SEASHORE", SOUND_EFFECTS, 123},
      {"BIRD", SOUND_EFFECTS, 124}, {"PHONE", SOUND_EFFECTS, 125}, {"HELICOP", SOUND_EFFECTS, 126},
      {"APPLAUSE", SOUND_EFFECTS, 127}, {"GUNSHOT", SOUND_EFFECTS, 128},
      // Shorter forms still.
      {"STEELGT", GUITAR, 26}, {"JAZZGT", GUITAR, 27}, {"NYLONGT", GUITAR, 25}, {"FUNKGTR", GUITAR, 28},
      {"FRETLSBS", BASS, 36}, {"ELECBS", BASS, 34}, {"CONTRBAS", STRINGS, 44}, {"FRETLES1", BASS, 36},
      {"MUTETRUM", BRASS, 60}, {"FLUGELHN", BRASS, 57}, {"SYNBRAS1", BRASS, 63}, {"TINKLBEL", PERCUSSIVE, 113},
      {"COWBELL", PERCUSSIVE, 114}, {"HARPSCRD", PIANO, 7}, {"CLAVICHD", PIANO, 8}, {"HONKTONK", PIANO, 4},
      {"MUSICBX", CHROMATIC, 11}, {"VIBRAPHN", CHROMATIC, 12}, {"GLOCKSPL", CHROMATIC, 10},
      {"TUBBELLS", CHROMATIC, 15}, {"CHURCHOR", ORGAN, 20}, {"HARMONCA", ORGAN, 23}, {"TANGOACC", ORGAN, 24},
      {"FARFISA", ORGAN, 17}, {"SLOWSTRG", ENSEMBLE, 50}, {"PIZZSTRG", STRINGS, 46}, {"POLYSYNT", PAD, 91},
      {"SPACEPAD", PAD, 92}, {"SAWWAVE", LEAD, 82}, {"ICERAIN", EFFECTS, 97}, {"ECHODROP", EFFECTS, 103},
      {"STARTHEM", EFFECTS, 104}, {"SHAMISN", ETHNIC, 107}, {"WOODBLOK", PERCUSSIVE, 116},
      {"TAIKODRM", PERCUSSIVE, 117}, {"SYNTOM", PERCUSSIVE, 119}, {"BRTHNOIS", SOUND_EFFECTS, 122},
      {"CLAVES", NONE, PERC}, {"BSDRUM", NONE, PERC}, {"BIGTOM", NONE, PERC},
      // The example song's instruments.
      {"ReedLead", LEAD, 81}, {"SoftBell", CHROMATIC, 9}, {"GlassPad", PAD, 94}, {"WoodBass", BASS, 33},
      {"PluckGtr", GUITAR, 25},
  });
}

// How the words of one name are weighed: the longest word, then the one
// nearer the end; a qualifier just before its word, then one at the start,
// the longer first; the letters of a qualifier that steers are no word.
TEST(GmTable, TieBreakingAndQualifiers) {
  expect_cases({
      // The longest word wins wherever it stands.
      {"BASSOON", REED, 71},      // BASSOON over BASS
      {"PIANOSTR", PIANO, 1},     // PIANO over STR
      {"HARPSICH", PIANO, 7},     // HARPSI over HARP
      {"SAXOPHONE", REED, 66},    // SAXOPHONE over PHONE
      {"HARPTUBA", BRASS, 59},    // two words of four letters: the later wins...
      {"TUBAHARP", STRINGS, 47},  // ...so the order decides
      {"FLUTEORG", PIPE, 74},     // FLUTE is longer than ORG, though ORG is later
      {"CLARBASS", BASS, 33},     // CLAR and BASS: the later
      {"BASSCLAR", REED, 72},
      // The letters of a steering qualifier are no word of their own.
      {"SYNTHSTR", ENSEMBLE, 51},  // not the lead SYNTH, though longer than STR
      {"BASSGUIT", BASS, 34},      // BASS steers GUIT
      {"GTRLEAD", GUITAR, 30},     // GTR steers LEAD
      {"TOMDRUM", PERCUSSIVE, 118},
      {"CHOIRVOX", ENSEMBLE, 53},
      // A qualifier just before its word beats one at the start.
      {"ELJAZGTR", GUITAR, 27},
      {"ELXGTR", GUITAR, 28},      // only the start's
      // The longest qualifier just before: STEEL, not EL.
      {"STEELGUIT", GUITAR, 26},
      // One letter counts at the start only: the E of FLUTE steers nothing.
      {"TUNEPNO", PIANO, 1},
      {"EPNO", PIANO, 5},
      {"EBASS", BASS, 34},
      {"XEBASS", BASS, 33},
      {"ETOM", PERCUSSIVE, 119},
      // A qualifier of another family steers nothing.
      {"PICKPNO", PIANO, 1},
      {"TENORGTR", GUITAR, 25},
      {"ALTOHORN", BRASS, 61},
      // A qualifier alone, with no word, is no name the table knows.
      {"ELEC", NONE, UNKNOWN},
      {"FRET", NONE, UNKNOWN},
  });
}

// A song's 9-byte name field with no terminating zero gives a 9-letter name.
TEST(GmTable, NineByteFieldWithoutZero) {
  const std::vector<NameCase> cases = {{"HARMONICA", ORGAN, 23}, {"CLARINET1", REED, 72}, {"SNAREDRM1", NONE, PERC},
                                       {"PIANOXXXX", PIANO, 1}, {"QWERTYUIO", NONE, UNKNOWN}};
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
      {"B3ORGAN", "BORGAN"}, {"A1B2", "AB"}, {"\xB0piano", "\xB0PIANO"}, {"SAX 1 ", "SAX"},
      {"e.l-g_u i9t", "ELGUIT"}, {"Tab\tX", "TAB\tX"},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(tuneweld::instrument_stem(name), stem) << name;
}

// Every word and qualifier of the table as the look-up sees a name; a word
// has two letters or more.
void expect_letters(std::string_view letters, const std::string& where, std::size_t shortest) {
  EXPECT_GE(letters.size(), shortest) << where << ": " << letters;
  EXPECT_LE(letters.size(), tuneweld::NAME_FIELD_SIZE) << where << ": " << letters;
  EXPECT_EQ(tuneweld::instrument_stem(letters), letters) << where;
}

// The table's own consistency: every word, written as a song would hold it,
// chooses its own row or family, and every qualifier before every word of
// its family chooses the qualifier's program, in a name a song can hold.
// Two entries giving one word, or a word the letters rule would change, fail
// here.
TEST(GmTable, EveryWordAndQualifierChoosesItsOwnProgram) {
  const GmMap no_map;
  const auto expected = [](uint8_t number) { return number == tuneweld::PERCUSSION ? PERC : number; };
  std::set<std::string_view> words;
  for (const tuneweld::GmTableRow& row : tuneweld::gm_program_table()) {
    for (std::string_view word : row.words) {
      if (word.empty()) continue;
      expect_letters(word, std::string(row.name), 2);
      EXPECT_TRUE(words.insert(word).second) << word << " twice";
      expect_table_answer(tuneweld::gm_program_of(word, no_map), expected(row.number), std::string(word));
    }
  }
  const auto families = tuneweld::gm_families();
  for (std::size_t i = 0; i < families.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(families[i].id), i) << families[i].name << ": out of order";
    for (std::string_view word : families[i].words) {
      if (word.empty()) continue;
      expect_letters(word, std::string(families[i].name), 2);
      EXPECT_TRUE(words.insert(word).second) << word << " twice";
      expect_table_answer(tuneweld::gm_program_of(word, no_map), expected(families[i].number), std::string(word));
    }
  }
  std::set<std::pair<std::string_view, tuneweld::GmFamilyId>> qualifiers;
  for (const tuneweld::GmQualifier& qualifier : tuneweld::gm_qualifiers()) {
    const tuneweld::GmFamily& family = families[static_cast<std::size_t>(qualifier.family)];
    for (std::string_view letters : qualifier.letters) {
      if (letters.empty()) continue;
      expect_letters(letters, "a qualifier of " + std::string(family.name), 1);
      EXPECT_TRUE(qualifiers.insert({letters, qualifier.family}).second) << letters << " twice for " << family.name;
      for (std::string_view word : family.words) {
        if (word.empty()) continue;
        const std::string name = std::string(letters) + std::string(word);
        // Only what a song's name field can hold.
        if (name.size() > tuneweld::NAME_FIELD_SIZE) continue;
        expect_table_answer(tuneweld::gm_program_of(name, no_map), expected(qualifier.number), name);
      }
    }
  }
}

TEST(GmTable, ProgramsInGeneralMidiOrder) {
  const auto table = tuneweld::gm_program_table();
  ASSERT_GE(table.size(), 128u);
  for (std::size_t i = 0; i < 128; ++i) EXPECT_EQ(table[i].number, i + 1);
  for (std::size_t i = 128; i < table.size(); ++i) EXPECT_EQ(table[i].number, tuneweld::PERCUSSION);
  EXPECT_EQ(tuneweld::gm_program_name(0), "Acoustic Grand Piano");
  EXPECT_EQ(tuneweld::gm_program_name(56), "Trumpet");
  EXPECT_EQ(tuneweld::gm_program_name(127), "Gunshot");
  EXPECT_EQ(tuneweld::gm_program_name(128), "");
}

// The listing of --gm-programs: 128 lines in order, each with the program's
// number and name, then what chooses it; a program nothing chooses says so.
TEST(GmTable, ListingHasALineForEveryProgram) {
  std::istringstream text(tuneweld::gm_program_listing());
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 128u);
  for (std::size_t i = 0; i < 128; ++i) {
    const std::string start = std::to_string(i + 1) + " " + std::string(tuneweld::gm_program_name(static_cast<uint8_t>(i))) + ": ";
    EXPECT_EQ(lines[i].compare(0, start.size(), start), 0) << lines[i];
  }
  const std::vector<std::pair<int, std::string>> lines_expected = {
      {1, "1 Acoustic Grand Piano: the piano words PIANO PIAN PNO; the grand words GRAND GRND; GRANDPNO ACPIANO "
          "ACOUPNO; A AC ACST GRAND GRND before a piano word; A AC ACST before a grand word"},
      {38, "38 Slap Bass 2: no words (a map file can choose it)"},
      {41, "41 Violin: the violin words VIOLIN VIOLN VIOL VLN"},
      {59, "59 Tuba: TUBA"},
  };
  for (const auto& [number, line] : lines_expected) EXPECT_EQ(lines[static_cast<std::size_t>(number - 1)], line);
  // Every word of a row is listed on the row's line.
  for (std::size_t i = 0; i < 128; ++i) {
    for (std::string_view word : tuneweld::gm_program_table()[i].words) {
      if (word.empty()) continue;
      std::string listed(" ");
      listed += word;
      EXPECT_NE(lines[i].find(listed), std::string::npos) << word;
    }
  }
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
                          {"\xB0TRUMPET", from_table(57)},  // the map's exact name is not it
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
