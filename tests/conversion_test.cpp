// Whole songs converted by the program, compared byte for byte.
#include <gtest/gtest.h>

#include "fixture/bank_builder.h"
#include "fixture/files.h"
#include "fixture/song_builder.h"

namespace {

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(Conversion, SmallWorkedSongGivesItsExactBytes) {
  fixture::TempDir dir;
  fixture::Song song;
  song.ticks_per_beat = 4;
  song.beats_per_measure = 4;
  song.sound_mode = 1;
  song.basic_tempo = 120.0f;
  song.tempo = {{0, 1.0f}};
  song.voice(0).notes = {{60, 4}, {62, 4}};
  song.voice(0).instruments = {{0, "PIANO1"}};
  song.voice(0).volumes = {{0, 1.0f}};
  song.voice(0).pitches = {{0, 1.0f}};
  fixture::Bank bank;
  bank.instruments = {{"PIANO1", fixture::parameters(3)}};
  dir.write("SONG.ROL", song.bytes());
  dir.write("STANDARD.BNK", bank.bytes());

  const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), {"song"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "\rMeasure 1   \r\n");

  const fixture::Parameters p = fixture::parameters(3);
  const std::vector<uint8_t> expected = concat({
      {0x4D, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xA4},
      {0x4D, 0x54, 0x72, 0x6B, 0, 0, 0, 0x5B},
      {0x00, 0xFF, 0x7F, 0x06, 0x00, 0x00, 0x3F, 0x00, 0x02, 0x00},
      {0x00, 0xFF, 0x7F, 0x06, 0x00, 0x00, 0x3F, 0x00, 0x03, 0x01},
      {0x00, 0xFF, 0x7F, 0x22, 0x00, 0x00, 0x3F, 0x00, 0x01, 0x00},
      std::vector<uint8_t>(p.begin(), p.end()),
      {0x00, 0x90, 0x3C, 0x7F},
      {0x00, 0xE0, 0x00, 0x40},
      {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
      {0x83, 0x24, 0x80, 0x3C, 0x7F},
      {0x00, 0x90, 0x3E, 0x7F},
      {0x83, 0x24, 0x80, 0x3E, 0x7F},
      {0x00, 0xFF, 0x2F, 0x00},
  });
  ASSERT_EQ(expected.size(), 113u);
  EXPECT_EQ(dir.read("SONG.MDI"), expected);
}

}  // namespace
