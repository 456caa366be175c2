// Writes the songs and banks that the benchmark converts, every one of them
// made by the test fixture builder:
//
//   make_stress <folder>
//
// fills <folder> with
//   typical.rol, typical.bnk  a song of about 50 KB: eleven voices, a few
//                             thousand notes, hundreds of instrument, volume
//                             and pitch changes; a bank of 100 instruments
//   large.rol, large.bnk      a song of about 10 MB at the format's limits:
//                             every voice with counted tracks near 32767
//                             events and a note track of about 30000 notes,
//                             the ticks crowded so that many events share a
//                             tick; a bank of 2000 instruments
//   corpus/                   1000 small songs, song0000.rol .. song0999.rol,
//                             and their bank STANDARD.BNK
//
// The songs come from a fixed seed, so every run writes the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture/bank_builder.h"
#include "fixture/files.h"
#include "fixture/song_builder.h"

namespace {

namespace fs = std::filesystem;

// The largest tick a song may use: song time is signed 16-bit.
constexpr int LAST_TICK = 32767;

// A small deterministic generator (splitmix64), so the songs do not depend
// on the standard library's distributions.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A whole number in lo..hi, both included.
  int between(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }
  // A real in lo..hi.
  float real(float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(next() >> 40) / static_cast<float>(1ull << 24);
  }
  bool chance(int percent) { return between(1, 100) <= percent; }

 private:
  uint64_t state_;
};

bool write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
  if (fixture::write_file(path, bytes)) return true;
  std::fprintf(stderr, "make_stress: cannot write %s\n", path.c_str());
  return false;
}

// `count` distinct instrument names of at most 8 characters, in no
// particular order: a word and a number, in mixed case.
std::vector<std::string> instrument_names(int count) {
  static const char* const words[] = {"PIANO", "Organ", "BRASS", "flute", "BASS", "Str", "SNARE",
                                      "Harp",  "TOM",   "bell",  "LEAD", "PAD",   "Kick", "VIOL"};
  constexpr int WORD_COUNT = sizeof words / sizeof words[0];
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string word = words[i % WORD_COUNT];
    std::string number = std::to_string(i / WORD_COUNT);
    if (word.size() + number.size() > 8) word.resize(8 - number.size());
    names.push_back(word + number);
  }
  return names;
}

fixture::Bank make_bank(const std::vector<std::string>& names) {
  fixture::Bank bank;
  for (std::size_t i = 0; i < names.size(); ++i) {
    fixture::BankInstrument instrument;
    instrument.name = names[i];
    instrument.parameters = fixture::parameters(static_cast<uint8_t>(i * 7 + 3));
    bank.instruments.push_back(instrument);
  }
  return bank;
}

// How a voice's tracks are drawn.
struct VoicePlan {
  int note_count;           // notes to draw (the track ends where they end)
  int rest_percent;         // share of rests among them
  std::vector<int> durations;  // durations to choose from
  int instrument_count;
  int volume_count;
  int pitch_count;
  int absorbed_percent;     // volume changes placed at a note's start
};

// `count` ticks in first..last, sorted: random ticks cluster, so some of
// them fall together.
std::vector<int16_t> sorted_ticks(Random& random, int count, int first, int last) {
  std::vector<int16_t> ticks;
  ticks.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) ticks.push_back(static_cast<int16_t>(random.between(first, last)));
  std::sort(ticks.begin(), ticks.end());
  return ticks;
}

// Draws one voice; gives the tick at which its note track ends.
int draw_voice(Random& random, const VoicePlan& plan, const std::vector<std::string>& names,
               fixture::Voice& voice) {
  std::vector<int16_t> starts;
  int time = 0;
  for (int i = 0; i < plan.note_count; ++i) {
    const int duration = plan.durations[static_cast<std::size_t>(
        random.between(0, static_cast<int>(plan.durations.size()) - 1))];
    if (time + duration > LAST_TICK - 1) break;
    const int16_t note = random.chance(plan.rest_percent) ? int16_t{0}
                                                          : static_cast<int16_t>(random.between(24, 108));
    if (note != 0) starts.push_back(static_cast<int16_t>(time));
    voice.notes.push_back({note, static_cast<int16_t>(duration)});
    time += duration;
  }
  const int end = std::max(time, 1);
  if (starts.empty()) starts.push_back(0);

  // Instrument changes fall on note starts, as a composer places them.
  std::vector<int16_t> instrument_ticks;
  for (int i = 0; i < plan.instrument_count; ++i) {
    instrument_ticks.push_back(starts[static_cast<std::size_t>(random.between(0, static_cast<int>(starts.size()) - 1))]);
  }
  std::sort(instrument_ticks.begin(), instrument_ticks.end());
  for (int16_t tick : instrument_ticks) {
    voice.instruments.push_back({tick, names[static_cast<std::size_t>(random.between(0, static_cast<int>(names.size()) - 1))]});
  }

  // Some volume changes at a note's start (they become its velocity), the
  // others anywhere.
  std::vector<int16_t> volume_ticks;
  for (int i = 0; i < plan.volume_count; ++i) {
    volume_ticks.push_back(random.chance(plan.absorbed_percent)
                               ? starts[static_cast<std::size_t>(random.between(0, static_cast<int>(starts.size()) - 1))]
                               : static_cast<int16_t>(random.between(0, end - 1)));
  }
  std::sort(volume_ticks.begin(), volume_ticks.end());
  for (int16_t tick : volume_ticks) voice.volumes.push_back({tick, random.real(0.2f, 1.0f)});

  for (int16_t tick : sorted_ticks(random, plan.pitch_count, 0, end - 1)) {
    voice.pitches.push_back({tick, random.real(0.5f, 1.5f)});
  }
  return end;
}

void draw_tempo(Random& random, fixture::Song& song, int count, int end) {
  for (int16_t tick : sorted_ticks(random, count, 0, end - 1)) song.tempo.push_back({tick, random.real(0.5f, 2.0f)});
}

fixture::Song typical_song(const std::vector<std::string>& names) {
  Random random(0x7E11);
  fixture::Song song;
  song.ticks_per_beat = 48;
  song.beats_per_measure = 4;
  song.basic_tempo = 120.0f;
  const VoicePlan plan{800, 10, {6, 12, 12, 24, 24, 48}, 30, 60, 60, 50};
  int end = 1;
  for (int v = 0; v < 11; ++v) end = std::max(end, draw_voice(random, plan, names, song.voice(v)));
  draw_tempo(random, song, 20, end);
  return song;
}

fixture::Song large_song(const std::vector<std::string>& names) {
  Random random(0x1A26E);
  fixture::Song song;
  song.ticks_per_beat = 48;
  song.beats_per_measure = 4;
  song.basic_tempo = 120.0f;
  int end = 1;
  for (int v = 0; v < 11; ++v) {
    // Counted tracks just below their limit of 32767 events; the note track
    // as long as short notes (zero-length ones among them) fit into the
    // song's ticks.
    const int counted = 32767 - 40 * v;
    const VoicePlan plan{32767 - 25 * v, 5, {0, 1, 1, 1, 1, 1, 1, 1, 2}, counted, counted, counted, 30};
    end = std::max(end, draw_voice(random, plan, names, song.voice(v)));
  }
  draw_tempo(random, song, 32000, end);
  return song;
}

fixture::Song corpus_song(int number, const std::vector<std::string>& names) {
  Random random(0xC0DE0000u + static_cast<uint64_t>(number));
  static const int16_t ticks_per_beat[] = {4, 24, 48, 96, 120, 420};
  fixture::Song song;
  song.ticks_per_beat = ticks_per_beat[random.between(0, 5)];
  song.beats_per_measure = static_cast<int16_t>(random.between(2, 6));
  song.sound_mode = random.chance(30) ? 1 : 0;
  song.basic_tempo = random.real(60.0f, 180.0f);
  const int unit = std::max(1, song.ticks_per_beat / 4);
  const VoicePlan plan{random.between(20, 120), 15,
                       {unit, unit, 2 * unit, 2 * unit, 4 * unit, 8 * unit},
                       random.between(0, 3),
                       random.between(0, 10),
                       random.between(0, 10),
                       50};
  const int voices = random.between(1, 11);
  int end = 1;
  for (int v = 0; v < voices; ++v) end = std::max(end, draw_voice(random, plan, names, song.voice(v)));
  draw_tempo(random, song, random.between(0, 3), end);
  return song;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_stress <folder>\n");
    return 2;
  }
  const fs::path folder = argv[1];
  std::error_code error;
  fs::create_directories(folder / "corpus", error);
  if (error) {
    std::fprintf(stderr, "make_stress: cannot make %s\n", (folder / "corpus").c_str());
    return 1;
  }

  const std::vector<std::string> typical_names = instrument_names(100);
  const std::vector<std::string> large_names = instrument_names(2000);
  bool ok = write_file(folder / "typical.bnk", make_bank(typical_names).bytes()) &&
            write_file(folder / "typical.rol", typical_song(typical_names).bytes()) &&
            write_file(folder / "large.bnk", make_bank(large_names).bytes()) &&
            write_file(folder / "large.rol", large_song(large_names).bytes()) &&
            write_file(folder / "corpus" / "STANDARD.BNK", make_bank(typical_names).bytes());
  for (int i = 0; ok && i < 1000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "song%04d.rol", i);
    ok = write_file(folder / "corpus" / name, corpus_song(i, typical_names).bytes());
  }
  return ok ? 0 : 1;
}
