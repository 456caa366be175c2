// The General MIDI program of an instrument, chosen by its name alone: from
// the user's map first, then from the built-in table.
//
// The map compares whole names. The table looks for its words anywhere in a
// name's letters (see instrument_stem), so PIANO1, Piano2, ELPIANO and
// MYPIANO all hold the word PIANO:
//
// - Of the words a name holds, the longest chooses; of two as long, the one
//   nearer the end of the name (the last word of a compound names the
//   instrument: BASSGUIT is a kind of guitar word, LOGDRUM of drum).
// - A word of a family (GUITAR, GUIT, GTR, BASS, PIANO, PNO, ...) may be
//   steered by a qualifier just before it (ELGUIT, SYNBASS) or at the start
//   of the name (E-PIANO): the longest qualifier just before it counts, or
//   else the longest at the start; a qualifier of one letter (E, A, B) only
//   at the start. Without one the word chooses its family's first program.
// - The letters of a qualifier that steers a word are no word of their own:
//   in SYNTHSTR the SYNTH steers STR, and in BASSGUIT the BASS steers GUIT
//   (to a bass), rather than each choosing a program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/gm_map.h"

namespace tuneweld {

// The letters by which the table knows an instrument name: upper case, with
// every blank, '-', '_', '.' and digit left out. Every other byte stays as it
// is (and so matches no word of the table unless the table holds it). "E-Piano
// 2" gives "EPIANO", "B3 ORGAN" gives "BORGAN", "123" gives "".
std::string instrument_stem(std::string_view name);

struct GmProgram {
  enum class Source : uint8_t {
    Map,         // the map gives `program`
    Table,       // the built-in table gives `program`
    Percussion,  // a percussion instrument the table knows: no program, no warning
    Unknown,     // neither knows the name: no program, and a warning names it
  };
  Source source = Source::Unknown;
  uint8_t program = 0;  // 0 to 127 as written to the file; for Map and Table only

  bool has_program() const { return source == Source::Map || source == Source::Table; }
};

// The program for an instrument name (at most 9 bytes, as a song holds it).
GmProgram gm_program_of(std::string_view instrument_name, const GmMap& map);

// The General MIDI name of a program (0 to 127), for a song's summary.
std::string_view gm_program_name(uint8_t program);

// The built-in table as text: 128 lines, one per program from 1, each with
// the program's number and name and the words and qualifiers that choose it.
std::string gm_program_listing();

}  // namespace tuneweld
