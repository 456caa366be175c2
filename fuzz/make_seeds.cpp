// Writes the seed corpus of the fuzz targets, every song and bank made by the
// test fixture builder:
//
//   make_seeds <corpus folder>
//
// fills <corpus folder>/fuzz_convert and <corpus folder>/fuzz_bank_search.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture/bank_builder.h"
#include "fixture/files.h"
#include "fixture/song_builder.h"
#include "fuzz/fuzz_input.h"

namespace {

namespace fs = std::filesystem;

void write_seed(const fs::path& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::create_directories(folder);
  if (!fixture::write_file(folder / name, bytes)) {
    std::fprintf(stderr, "make_seeds: cannot write %s\n", (folder / name).c_str());
    std::exit(1);
  }
}

fixture::Bank small_bank() {
  fixture::Bank bank;
  bank.instruments = {{"PIANO1", fixture::parameters(1)},
                      {"flute", fixture::parameters(2)},
                      {"BASS_1", fixture::parameters(3)},
                      {"SNARE", fixture::parameters(4), 7},
                      {"ORGAN2", fixture::parameters(5)}};
  return bank;
}

fixture::Song small_song() {
  fixture::Song song;
  song.ticks_per_beat = 4;
  song.tempo = {{0, 1.0f}, {8, 1.5f}};
  song.voice(0).notes = {{60, 4}, {0, 2}, {62, 4}};
  song.voice(0).instruments = {{0, "PIANO1"}, {6, "nosuch"}};
  song.voice(0).volumes = {{0, 1.0f}, {6, 0.5f}};
  song.voice(0).pitches = {{0, 1.0f}, {3, 1.25f}};
  song.voice(1).notes = {{48, 10}};
  song.voice(1).instruments = {{0, "flute"}};
  return song;
}

// Every voice sounding, with voices 9 and 10 that a nine-voice song drops.
fixture::Song all_voices(uint8_t sound_mode) {
  fixture::Song song;
  song.ticks_per_beat = 6;
  song.beats_per_measure = 3;
  song.sound_mode = sound_mode;
  for (int v = 0; v < 11; ++v) {
    song.voice(v).notes = {{static_cast<int16_t>(40 + v), 3}, {static_cast<int16_t>(50 + v), 0}, {0, 1}};
    song.voice(v).instruments = {{static_cast<int16_t>(v), v % 2 ? "SNARE" : "organ2"}};
    song.voice(v).volumes = {{1, 0.75f}};
  }
  return song;
}

// Tracks longer than a chunk: a second note chunk and refills of the counted
// streams, with a tempo track of more than twelve events.
fixture::Song long_tracks() {
  fixture::Song song;
  song.ticks_per_beat = 2;
  for (int16_t i = 0; i < 13; ++i) song.tempo.push_back({static_cast<int16_t>(i * 5), 1.0f + i / 8.0f});
  for (int16_t i = 0; i < 70; ++i) song.voice(0).notes.push_back({static_cast<int16_t>(i % 2 ? 0 : 30 + i), 1});
  for (int16_t i = 0; i < 20; ++i) song.voice(0).volumes.push_back({static_cast<int16_t>(i * 3), i / 20.0f});
  for (int16_t i = 0; i < 14; ++i) song.voice(2).pitches.push_back({static_cast<int16_t>(i), 0.5f + i / 10.0f});
  song.voice(2).notes = {{70, 14}};
  for (int16_t i = 0; i < 13; ++i) {
    song.voice(3).instruments.push_back({static_cast<int16_t>(i * 2), i % 3 ? "BASS_1" : "piano1"});
  }
  song.voice(3).notes = {{20, 30}};
  return song;
}

// Values and times outside the usual range: negative durations and times,
// out-of-range note numbers, volumes, pitches and tempi, a 9-byte name.
fixture::Song odd_values() {
  fixture::Song song;
  song.ticks_per_beat = 1;
  song.basic_tempo = -3.0f;
  song.tempo = {{0, 0.0f}, {2, 1e30f}};
  song.voice(0).notes = {{200, 5}, {-3, -2}, {64, 0}, {65, 4}};
  song.voice(0).length = 6;
  song.voice(0).volumes = {{0, 2.0f}, {3, -1.0f}};
  song.voice(0).pitches = {{-1, 3.0f}, {1, -2.0f}};
  song.voice(0).instruments = {{0, "LONGNAME9"}};
  song.voice(4).length = -5;  // no notes, yet the voice is active
  song.voice(4).volumes = {{2, 0.5f}};
  return song;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <corpus folder>\n");
    return 2;
  }
  const fs::path root = argv[1];
  const fs::path convert = root / "fuzz_convert";
  const fs::path search = root / "fuzz_bank_search";
  const std::vector<uint8_t> bank = small_bank().bytes();

  auto convert_seed = [&](const std::string& name, const fixture::Song& song, uint8_t flags) {
    fuzz_input::ConvertInput input;
    input.flags = flags;
    input.pitch_bend_range = 2;
    input.song = song.bytes();
    input.bank = bank;
    write_seed(convert, name, fuzz_input::join_convert(input));
  };
  convert_seed("small_song", small_song(), 0);
  convert_seed("small_song_verbose", small_song(), fuzz_input::FLAG_VERBOSE);
  convert_seed("eleven_voices", all_voices(0), 0);
  convert_seed("nine_voices_verbose", all_voices(1), fuzz_input::FLAG_VERBOSE);
  convert_seed("long_tracks", long_tracks(), 0);
  convert_seed("odd_values_verbose", odd_values(), fuzz_input::FLAG_VERBOSE);
  {
    // Cut inside the volume chunk of voice 0: loads no further.
    const fixture::Song song = long_tracks();
    fuzz_input::ConvertInput input;
    input.song = fixture::cut(song.bytes(), song.layout().volume_count[0] + 20);
    input.bank = bank;
    write_seed(convert, "cut_in_volume_chunk", fuzz_input::join_convert(input));
  }
  {
    // Ends right after voice 4: the rest of the voices read as empty.
    const fixture::Song song = all_voices(0);
    fuzz_input::ConvertInput input;
    input.song = fixture::cut(song.bytes(), song.layout().voice_end[4]);
    input.bank = bank;
    write_seed(convert, "ends_after_voice_4", fuzz_input::join_convert(input));
  }

  auto search_seed = [&](const std::string& file, const std::string& name, const fixture::Bank& b) {
    write_seed(search, file, fuzz_input::join_bank_search({name, b.bytes()}));
  };
  search_seed("found", "Piano1", small_bank());
  search_seed("not_found", "zzz", small_bank());
  search_seed("record_index", "snare", small_bank());
  fixture::Bank ten;
  for (char c = 'a'; c < 'a' + 10; ++c) ten.instruments.push_back({std::string(3, c), fixture::parameters(static_cast<uint8_t>(c))});
  search_seed("ten_entries", "ggg", ten);
  fixture::Bank past_entries = ten;
  past_entries.search_count = 25;
  past_entries.entry_count = 10;
  search_seed("search_past_entries", "zzz", past_entries);
  fixture::Bank none = small_bank();
  none.search_count = 0;
  search_seed("search_count_0", "flute", none);
  fixture::Bank unterminated;
  unterminated.instruments = {{"ABCDEFGHI", fixture::parameters(9)}, {"ZZ", fixture::parameters(8)}};
  search_seed("name_without_zero", "abcdefghi", unterminated);
  return 0;
}
