// The General MIDI program of an instrument, chosen by its name alone: from
// the user's map first, then from the built-in table.
//
// The table compares stems of names (see instrument_stem), so PIANO1, Piano2
// and PIANO-3 all choose the piano; the map compares whole names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/gm_map.h"

namespace tuneweld {

// The stem by which the table knows an instrument name: its letters in upper
// case, with every blank, '-', '_' and '.' left out, and then a trailing run
// of digits left out. Every other byte stays as it is (and so matches no
// stem of the table unless the table holds it). "E-Piano 2" gives "EPIANO",
// "BASS3" gives "BASS", "123" gives "".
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

}  // namespace tuneweld
