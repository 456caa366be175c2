// The built-in table of General MIDI programs: for each of the 128 programs
// its name and the stems of instrument names that choose it, and the stems of
// the percussion voices' instruments, which are known but choose no program.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tuneweld {

// The `number` of a row whose stems name percussion instruments.
inline constexpr uint8_t PERCUSSION = 0;

struct GmTableRow {
  // The program as General MIDI lists it, 1 to 128, or PERCUSSION. The file
  // holds it one lower (0 to 127); gm_program_of converts.
  uint8_t number;
  std::string_view name;
  // Instrument names that choose this row, written as a song would hold them
  // (at most 9 bytes); each is compared by its stem (see instrument_stem).
  std::array<std::string_view, 8> stems;
};

// The rows: programs 1 to 128 in order, then the percussion rows.
std::span<const GmTableRow> gm_program_table();

}  // namespace tuneweld
