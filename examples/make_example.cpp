// Writes the example song, example.rol, and its instrument bank, example.bnk.
//
//   make_example [folder]     (default: the examples folder of the source tree)
//
// "Lantern Walk", ten measures in C major for five voices: a reed lead that
// turns to a bell in the middle part, two sustained pad voices, a walking
// bass and a plucked arpeggio. The tempo quickens in measure 5 and slows over
// the last two measures. Tune, instruments and their sound parameters are all
// our own.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fixture/bank_builder.h"
#include "fixture/files.h"
#include "fixture/song_builder.h"

namespace {

// Twelve ticks a beat, four beats a measure: every song delta is a whole
// number of output ticks (420 / 12 = 35).
constexpr int16_t S = 3;   // sixteenth
constexpr int16_t E = 6;   // eighth
constexpr int16_t Q = 12;  // quarter
constexpr int16_t DQ = 18;
constexpr int16_t H = 24;
constexpr int16_t DH = 36;
constexpr int16_t W = 48;  // one measure

constexpr int16_t measure(int n) { return static_cast<int16_t>((n - 1) * W); }  // n from 1

constexpr int16_t REST = 0;
// Note numbers, middle C = 60.
constexpr int16_t F2 = 41, G2 = 43, A2 = 45, C3 = 48, D3 = 50, E3 = 52;
constexpr int16_t A3 = 57, B3 = 59, C4 = 60, D4 = 62, E4 = 64, F4 = 65, G4 = 67, A4 = 69, B4 = 71;
constexpr int16_t C5 = 72, D5 = 74, E5 = 76, F5 = 77, G5 = 79, A5 = 81, B5 = 83, C6 = 84;

using Notes = std::vector<fixture::Note>;

void append(Notes& track, const Notes& more) {
  track.insert(track.end(), more.begin(), more.end());
}

Notes lead() {
  return {
      {E5, Q},  {G5, E},   {E5, E}, {D5, Q}, {C5, Q},    // 1
      {D5, Q},  {E5, Q},   {G5, H},                      // 2
      {A5, Q},  {G5, E},   {E5, E}, {D5, Q}, {REST, Q},  // 3
      {C5, DQ}, {D5, E},   {E5, H},                      // 4
      {F5, Q},  {A5, Q},   {G5, Q}, {F5, Q},             // 5
      {E5, Q},  {C5, Q},   {D5, H},                      // 6
      {E5, E},  {F5, E},   {G5, Q}, {A5, Q}, {B5, Q},    // 7
      {C6, DH}, {REST, Q},                               // 8
      {G5, Q},  {E5, Q},   {D5, Q}, {B4, Q},             // 9
      {C5, W},                                           // 10
  };
}

// The chord of each measure, as the bass's root and fifth; measure 7 holds
// two chords, F then G.
Notes bass() {
  struct Chord {
    int16_t root, fifth;
  };
  const Chord c{C3, G2}, g{G2, D3}, am{A2, E3}, f{F2, C3};
  const Chord chords[] = {c, g, am, c, f, c, f, c, g};
  Notes track;
  for (int m = 0; m < 9; ++m) {
    const Chord& ch = chords[m];
    if (m == 6) {
      append(track, {{F2, Q}, {C3, Q}, {G2, Q}, {D3, Q}});
    } else {
      append(track, {{ch.root, DQ}, {REST, E}, {ch.fifth, Q}, {ch.root, Q}});
    }
  }
  append(track, {{C3, W}});
  return track;
}

Notes pad_thirds() {
  return {{REST, W}, {B3, W}, {C4, W}, {E4, W}, {A3, W}, {E4, W},
          {A3, H},   {B3, H}, {E4, W}, {B3, W}, {E4, W}};
}

Notes pad_fifths() {
  return {{REST, H}, {G4, H}, {D4, W}, {E4, W}, {G4, W}, {C4, W},
          {G4, W},   {C4, H}, {D4, H}, {G4, W}, {D4, W}, {G4, W}};
}

// Silent for four measures, then eighth-note arpeggios for four.
Notes arpeggio() {
  Notes track = {{REST, static_cast<int16_t>(4 * W)}};
  append(track, {{F4, E}, {A4, E}, {C5, E}, {F5, E}, {C5, E}, {A4, E}, {F4, E}, {REST, E}});
  append(track, {{C4, E}, {E4, E}, {G4, E}, {C5, E}, {G4, E}, {E4, E}, {C4, E}, {REST, E}});
  append(track, {{F4, E}, {A4, E}, {C5, E}, {A4, E}, {G4, E}, {B4, E}, {D5, E}, {B4, E}});
  append(
      track,
      {{C5, E}, {G4, E}, {E4, E}, {G4, E}, {C5, S}, {REST, S}, {C5, static_cast<int16_t>(H - E)}});
  return track;
}

fixture::Song song() {
  fixture::Song s;
  s.ticks_per_beat = Q;
  s.beats_per_measure = 4;
  s.sound_mode = 1;  // nine melodic voices
  s.basic_tempo = 96.0f;
  s.tempo = {{0, 1.0f}, {measure(5), 1.125f}, {measure(9), 0.875f}, {measure(10), 0.75f}};

  fixture::Voice& v0 = s.voice(0);
  v0.notes = lead();
  v0.instruments = {{0, "ReedLead"}, {measure(5), "SoftBell"}, {measure(9), "ReedLead"}};
  v0.volumes = {{0, 0.85f}, {measure(7), 0.95f}, {measure(9) + 16, 0.7f}, {measure(10), 0.6f}};
  // A slow wobble on the long high C of measure 8.
  v0.pitches = {{0, 1.0f},
                {measure(8) + Q, 1.01f},
                {measure(8) + DQ, 0.99f},
                {measure(8) + H, 1.01f},
                {measure(8) + H + E, 1.0f}};

  fixture::Voice& v1 = s.voice(1);
  v1.notes = pad_thirds();
  v1.instruments = {{0, "GlassPad"}};
  v1.volumes = {{0, 0.5f}, {measure(5) + H, 0.4f}, {measure(10), 0.3f}};

  fixture::Voice& v2 = s.voice(2);
  v2.notes = bass();
  v2.instruments = {{0, "WoodBass"}};
  v2.volumes = {{0, 0.8f}};
  // The last note sags a little and comes back.
  v2.pitches = {{0, 1.0f}, {measure(10) + H + E, 0.97f}, {measure(10) + DH + E, 1.0f}};

  fixture::Voice& v3 = s.voice(3);
  v3.notes = pad_fifths();
  v3.instruments = {{0, "GlassPad"}};
  v3.volumes = {{0, 0.5f}, {measure(5) + H, 0.4f}, {measure(10), 0.3f}};

  fixture::Voice& v4 = s.voice(4);
  v4.notes = arpeggio();
  v4.instruments = {{0, "PluckGtr"}, {measure(7), "SoftBell"}};
  v4.volumes = {{0, 0.6f}, {measure(7) + H + E, 0.45f}};
  return s;
}

// Each instrument's 28 sound parameters: the two operators' settings, then
// the feedback and connection bytes and the wave selects. Values invented for
// this example.
fixture::Parameters make_parameters(std::initializer_list<uint8_t> bytes) {
  fixture::Parameters p{};
  std::size_t i = 0;
  for (uint8_t b : bytes) p.at(i++) = b;
  return p;
}

fixture::Bank bank() {
  fixture::Bank b;
  b.instruments = {
      {"ReedLead", make_parameters({1, 1, 3, 12, 2, 5, 4, 0, 1, 1, 1, 1, 0, 1,
                                    0, 1, 0, 13, 2, 6, 0, 0, 1, 1, 1, 0, 1, 0})},
      {"GlassPad", make_parameters({0, 2, 5, 4, 7, 3, 9, 0, 1, 1, 0, 1, 0, 0,
                                    0, 4, 0, 5, 6, 2, 0, 0, 0, 1, 0, 1, 2, 0})},
      {"WoodBass", make_parameters({0, 0, 6, 14, 5, 2, 20, 0, 0, 1, 0, 1, 0, 1,
                                    0, 1, 0, 15, 8, 4, 0,  0, 0, 1, 0, 0, 0, 0})},
      {"PluckGtr", make_parameters({2, 3, 1, 15, 6, 1, 28, 0, 0, 0, 0, 1, 0, 0,
                                   0, 2, 0, 15, 7, 1, 0,  0, 0, 0, 1, 0, 3, 1})},
      {"SoftBell", make_parameters({1, 5, 4, 11, 9,  4, 16, 0, 0, 1, 1, 0, 0, 1,
                                    0, 3, 0, 10, 10, 3, 0,  0, 1, 0, 0, 1, 0, 2})},
  };
  return b;
}

bool save(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (!fixture::write_file(path, bytes)) {
    std::fprintf(stderr, "make_example: cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : TUNEWELD_SOURCE_DIR "/examples";
  const bool ok = save(folder + "/example.rol", song().bytes()) &&
                  save(folder + "/example.bnk", bank().bytes());
  return ok ? 0 : 1;
}
