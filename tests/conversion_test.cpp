// Whole songs converted by the program, compared byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/conversion.h"
#include "fixture/bank_builder.h"
#include "fixture/files.h"
#include "fixture/memory_output.h"
#include "fixture/messages.h"
#include "fixture/midi_bytes.h"
#include "fixture/song_builder.h"
#include "platform/file.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fixture::concat;
using fixture::Converted;
using fixture::convert;
using fixture::instrument_record;
using fixture::midi_file;
using fixture::mode_record;
using fixture::range_record;

// Ends expected tracks whose last written event falls on the final tick, so the end marker adds no
// time of its own. A test whose song ends on a dropped event spells out the marker with its delta
// instead.
const Bytes END_OF_TRACK = fixture::end_of_track();

// Voice 0 plays two four-tick notes back to back, and everything else happens on tick 0, so the
// expected bytes also fix the order of events that share a tick. A measure holds 4 × 4 = 16 ticks,
// which keeps the whole song in measure 1.
fixture::Song worked_song() {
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
  return song;
}

// The single name matches the instrument used in worked_song(). Other tests rely on the bank
// holding nothing else, so that any other name is unknown to it.
fixture::Bank one_instrument_bank() {
  fixture::Bank bank;
  bank.instruments = {{"PIANO1", fixture::parameters(3)}};
  return bank;
}

TEST(Conversion, SmallWorkedSongGivesItsExactBytes) {
  fixture::TempDir dir;
  dir.write("SONG.ROL", worked_song().bytes());
  dir.write("STANDARD.BNK", one_instrument_bank().bytes());

  // The argument is lower case and has no extension, while the files on disk are SONG.ROL and
  // SONG.MDI. The program has to derive both names from it.
  const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), {"song"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "\rMeasure 1   \r\n");

  const fixture::Parameters p = fixture::parameters(3);
  // One song tick is 420 / 4 = 105 output ticks, so each four-tick note ends after 420, written as
  // 83 24 because 3 × 128 + 36 = 420. The tempo of 120 beats a minute times 1.0 gives 500000
  // microseconds a beat, or 07 A1 20. The volume event has no bytes of its own and shows only as
  // the velocity 7F.
  const std::vector<uint8_t> expected = concat({
      fixture::header_chunk(),
      fixture::track_start(0x5B),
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
  // The header chunk and the start of the track take 22 bytes, and the track length 5B adds 91.
  // Checking the size of the expectation first separates a slip in this table from a difference in
  // the converted file.
  ASSERT_EQ(expected.size(), 113u);
  EXPECT_EQ(dir.read("SONG.MDI"), expected);
}

TEST(Conversion, VerboseTraceOfTheWorkedSong) {
  const Converted c = convert(worked_song(), one_instrument_bank(), {"/P"});
  ASSERT_EQ(c.run.status, 0) << c.run.output;
  // Times after "t=" are song ticks, while the hexadecimal numbers after a label are output bytes,
  // beginning with the delta. The second note therefore shows t=4 next to 83 24, which is 420
  // output ticks. Mode, range and instrument lines stop after the delta and the length byte.
  EXPECT_EQ(c.run.output,
            "Mode:  0  6 \n"
            "Pitch bend range:  0  6 \n"
            "\nMeasure 1: \n"
            "t=0 Ins:  0 22 \n"
            "t=0 Note on:   0 90 3c 7f \n"
            "t=0 Pitch bend (1.000000):  0 e0 0 40 \n"
            "t=0 Tempo (1.000000):  0 ff 51 3 7 a1 20 \n"
            "t=4 Note off: 83 24 80 3c 7f \n"
            "t=4 Note on:   0 90 3e 7f \n"
            "t=8 Note off: 83 24 80 3e 7f \n"
            "t=8 End of track \n"
            "\n");
  // The trace changes nothing in the file.
  EXPECT_EQ(c.output.size(), 113u);
  EXPECT_EQ(c.output, convert(worked_song(), one_instrument_bank()).output);
}

TEST(Conversion, SongWithoutEventsGivesTheFortySixByteFile) {
  fixture::Song song;  // no voice has a note track: nothing is scheduled
  // The track length 18 is 24 bytes: two setup records of 10 and an end marker of 4. With the 22
  // bytes before them that makes 46.
  const Bytes expected = concat({
      fixture::header_chunk(),
      fixture::track_start(0x18),
      {0x00, 0xFF, 0x7F, 0x06, 0x00, 0x00, 0x3F, 0x00, 0x02, 0x01,
       0x00, 0xFF, 0x7F, 0x06, 0x00, 0x00, 0x3F, 0x00, 0x03, 0x01,
       0x00, 0xFF, 0x2F, 0x00},
  });
  // Even with nothing scheduled, measure 1 is announced in both output styles. The option is in
  // lower case here and in upper case in other tests, and either must turn the trace on.
  const struct {
    std::vector<std::string> options;
    std::string output;
  } cases[] = {
      {{}, "\rMeasure 1   \r\n"},
      {{"/p"},
       "Mode:  0  6 \nPitch bend range:  0  6 \n\nMeasure 1: \nt=0 End of track \n\n"},
  };
  for (const auto& c : cases) {
    const Converted run = convert(song, fixture::Bank{}, c.options);
    ASSERT_EQ(run.run.status, 0) << run.run.output;
    EXPECT_EQ(run.run.output, c.output);
    EXPECT_EQ(run.output, expected);
  }
}

// Every voice gets the same kinds of events on the same ticks, so the file shows how simultaneous
// events are ordered: by kind first, then by voice. Dropping voices 9 and 10 in the nine-voice
// mode moves no time here, because written events share their ticks.
TEST(Conversion, AllElevenVoicesInBothSoundModes) {
  fixture::Song song;
  song.ticks_per_beat = 4;  // one song tick is 105 output ticks (69 hexadecimal)
  for (int v = 0; v < 11; ++v) {
    song.voice(v).instruments = {{0, v % 2 == 0 ? "REED" : "BELL"}};
    song.voice(v).volumes = {{0, 1.0f}};
    song.voice(v).notes = {{static_cast<int16_t>(48 + v), 1}};
    // The bend comes one tick after the note off, so it forms a group of its own. A pitch of 1.0
    // is the centre value 8192, so 1.5 gives 12288, sent low seven bits first as 00 60.
    song.voice(v).pitches = {{2, 1.5f}};
  }
  fixture::Bank bank;
  bank.instruments = {{"REED", fixture::parameters(7)}, {"BELL", fixture::parameters(8)}};

  // The byte in the mode record is the inverse of the song's sound mode: 0 gives 01 and all eleven
  // voices, 1 gives 00 and only the first nine.
  const struct {
    uint8_t sound_mode;
    uint8_t mode_byte;
    int voices_written;
  } cases[] = {{0, 0x01, 11}, {1, 0x00, 9}};
  for (const auto& c : cases) {
    song.sound_mode = c.sound_mode;
    Bytes track = concat({mode_record(c.mode_byte), range_record(0x01)});
    const int n = c.voices_written;
    for (int v = 0; v < n; ++v) {
      track = concat({track, instrument_record(0, static_cast<uint8_t>(v),
                                               fixture::parameters(v % 2 == 0 ? 7 : 8))});
    }
    for (int v = 0; v < n; ++v) {
      const auto note = static_cast<uint8_t>(48 + v);
      track = concat({track, fixture::note_on(0, static_cast<uint8_t>(v), note, 0x7F)});
    }
    // Only the first voice of a group carries the 105 ticks since the previous group. The others
    // follow at the same moment with a delta of zero, and the bends below work the same way.
    for (int v = 0; v < n; ++v) {
      const uint8_t delta = v == 0 ? 0x69 : 0x00;
      const auto note = static_cast<uint8_t>(48 + v);
      track = concat({track, fixture::note_off(delta, static_cast<uint8_t>(v), note, 0x7F)});
    }
    for (int v = 0; v < n; ++v) {
      const uint8_t delta = v == 0 ? 0x69 : 0x00;
      track = concat({track, fixture::pitch_bend(delta, static_cast<uint8_t>(v), 0x00, 0x60)});
    }
    track = concat({track, END_OF_TRACK});

    const Converted run = convert(song, bank);
    ASSERT_EQ(run.run.status, 0) << run.run.output;
    EXPECT_EQ(run.run.output, "\rMeasure 1   \r\n");
    EXPECT_EQ(run.output, midi_file(track)) << "sound_mode " << int{c.sound_mode};
    // 10 + 10 + 38 + 4 + 4 + 4 bytes for each voice written + 4.
    EXPECT_EQ(run.output.size(), 22u + 24u + 50u * static_cast<std::size_t>(n));
  }
}

// Each note's length in song ticks becomes its note off's output delta.
TEST(Conversion, DeltasAreRescaledToFourHundredTwentyTicksPerBeat) {
  const struct {
    int16_t ticks_per_beat;
    int16_t first, second;  // lengths of two notes
    Bytes first_delta, second_delta;
  } cases[] = {
      {48, 1, 100, {0x08}, {0x86, 0x6B}},  // 8.75 truncated; 42000 / 48 = 875
      {420, 1, 100, {0x01}, {0x64}},       // unchanged
      {4, 1, 100, {0x69}, {0xD2, 0x04}},   // 105; 10500
      {1000, 1, 100, {0x00}, {0x2A}},      // 0.42 truncated to 0; 42
      // Deltas wider than 16 bits are written whole.
      {48, 1, 4000, {0x08}, {0x82, 0x91, 0x38}},              // 35000
      {1, 1, 30000, {0x83, 0x24}, {0x86, 0x81, 0x85, 0x40}},  // 12600000
  };
  for (const auto& c : cases) {
    fixture::Song song;
    song.ticks_per_beat = c.ticks_per_beat;
    song.voice(0).volumes = {{0, 1.0f}};
    song.voice(0).notes = {{60, c.first}, {62, c.second}};
    // Each note on has a zero delta because the note starts on the tick where the one before it
    // ended. The rescaled lengths thus appear only in the note offs.
    const Bytes track = concat({
        mode_record(0x01), range_record(0x01),
        {0x00, 0x90, 0x3C, 0x7F},
        c.first_delta, {0x80, 0x3C, 0x7F},
        {0x00, 0x90, 0x3E, 0x7F},
        c.second_delta, {0x80, 0x3E, 0x7F},
        END_OF_TRACK,
    });
    const Converted run = convert(song, fixture::Bank{});
    ASSERT_EQ(run.run.status, 0) << run.run.output;
    EXPECT_EQ(run.output, midi_file(track))
        << "ticks_per_beat " << c.ticks_per_beat << ", notes of " << c.first << " and " << c.second;
  }
}

TEST(Conversion, ProgressShowsEachMeasureReachedOnce) {
  // The measure number is the tick divided by the measure's length, rounded down, plus one. With
  // 48 ticks a measure, tick 191 gives 3 + 1 = 4 and tick 192 gives 5. In the last case a length
  // cut to 16 bits would be 67200 - 65536 = 1664, and tick 2000 would then land in measure 2.
  const struct {
    int16_t ticks_per_beat;
    int16_t beats_per_measure;
    std::vector<int16_t> ticks;  // pitch events of voice 0
    std::string output;
  } cases[] = {
      // 192 ticks a measure: tick 600 lies in the fourth; the third is never shown.
      {48, 4, {0, 100, 191, 192, 600}, "\rMeasure 1   \r\rMeasure 2   \r\rMeasure 4   \r\n"},
      {48, 1, {0, 100, 191, 192, 600},
       "\rMeasure 1   \r\rMeasure 3   \r\rMeasure 4   \r\rMeasure 5   \r\rMeasure 13   \r\n"},
      // The first event need not lie in measure 1.
      {48, 4, {200, 300}, "\rMeasure 2   \r\n"},
      // No measure length: everything is in measure 1.
      {48, 0, {0, 100, 600}, "\rMeasure 1   \r\n"},
      {48, -4, {0, 100, 600}, "\rMeasure 1   \r\n"},
      // 67200 ticks a measure, more than 16 bits can hold.
      {420, 160, {0, 2000, 30000}, "\rMeasure 1   \r\n"},
  };
  for (const auto& c : cases) {
    fixture::Song song;
    song.ticks_per_beat = c.ticks_per_beat;
    song.beats_per_measure = c.beats_per_measure;
    // The rest is longer than the latest pitch tick used, 30000, so the voice lasts until all its
    // pitch events are reached.
    song.voice(0).notes = {{0, 30001}};  // a rest keeps the voice in play
    for (int16_t t : c.ticks) song.voice(0).pitches.push_back({t, 1.0f});
    const Converted run = convert(song, fixture::Bank{});
    ASSERT_EQ(run.run.status, 0) << run.run.output;
    EXPECT_EQ(run.run.output, c.output) << c.ticks_per_beat << " x " << c.beats_per_measure;
  }
}

TEST(Conversion, VerboseProgressPutsMeasuresAndTicksBeforeEachTrace) {
  fixture::Song song;
  song.ticks_per_beat = 48;
  song.beats_per_measure = 4;
  song.voice(0).notes = {{0, 700}};
  song.voice(0).pitches = {{0, 1.0f}, {100, 1.0f}, {191, 1.0f}, {192, 1.0f}, {600, 1.0f}};
  const Converted run = convert(song, fixture::Bank{}, {"/P"});
  ASSERT_EQ(run.run.status, 0) << run.run.output;
  // Each delta is truncated by itself, and the lost fraction is not made up later. From tick 191
  // to 192 is 8.75 output ticks, written as 8, although rounding the absolute positions 1671.25
  // and 1680 down would give 9. The end marker stands at tick 600, the last event, and not at 700
  // where the rest ends.
  EXPECT_EQ(run.run.output,
            "Mode:  0  6 \n"
            "Pitch bend range:  0  6 \n"
            "\nMeasure 1: \n"
            "t=0 Pitch bend (1.000000):  0 e0 0 40 \n"
            "t=100 Pitch bend (1.000000): 86 6b e0 0 40 \n"
            "t=191 Pitch bend (1.000000): 86 1c e0 0 40 \n"
            "\nMeasure 2: \n"
            "t=192 Pitch bend (1.000000):  8 e0 0 40 \n"
            "\nMeasure 4: \n"
            "t=600 Pitch bend (1.000000): 9b 72 e0 0 40 \n"
            "t=600 End of track \n"
            "\n");
}

// Ticks per beat is the divisor when times are rescaled, so zero and negative values must be
// refused before any output exists. The song has a playable note, which leaves that field as the
// reason for the failure.
TEST(Conversion, SongWithoutTicksPerBeatIsAnErrorAndWritesNothing) {
  for (int16_t ticks_per_beat : {0, -1, -48}) {
    fixture::Song song;
    song.ticks_per_beat = ticks_per_beat;
    song.voice(0).volumes = {{0, 1.0f}};
    song.voice(0).notes = {{60, 4}};
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"/P"}}) {
      const Converted run = convert(song, fixture::Bank{}, options);
      EXPECT_EQ(run.run.status, 1) << ticks_per_beat;
      EXPECT_EQ(run.run.output, fixture::READ_MESSAGE) << ticks_per_beat;
      // Only the two input files may remain, so not even an empty output file is left behind.
      EXPECT_EQ(run.files, (std::vector<std::string>{"SONG.ROL", "STANDARD.BNK"}));
    }
  }
}

// Events that write nothing (voices 9 and 10 in the nine-voice mode, an
// instrument the bank lacks) pass their time on to the next event written.
TEST(Conversion, TimeOfDroppedEventsIsCarriedIntoTheNextWrittenEvent) {
  fixture::Song song;
  // At 420 ticks a beat, song ticks equal output ticks, so the deltas below can be read directly
  // as tick differences.
  song.ticks_per_beat = 420;
  song.sound_mode = 1;
  song.voice(0).notes = {{0, 40}};
  song.voice(0).pitches = {{0, 1.0f}, {20, 0.5f}};
  song.voice(0).instruments = {{15, "NOSUCH"}, {25, "PIANO1"}, {35, "GHOST"}};
  song.voice(9).notes = {{0, 10}, {50, 2}};   // sounds from 10 to 12
  song.voice(10).notes = {{0, 22}, {52, 1}};  // sounds from 22 to 23

  // The delta of 14 hexadecimal is the sum of the steps 10, 2, 3 and 5 through the dropped events
  // at 10, 12 and 15. If a dropped event swallowed its time, everything after it would sound too
  // early.
  const Bytes track = concat({
      mode_record(0x00), range_record(0x01),
      {0x00, 0xE0, 0x00, 0x40},                                 // tick 0
      {0x14, 0xE0, 0x00, 0x20},                                 // tick 20, after 10, 12 and 15
      instrument_record(5, 0x00, fixture::parameters(3)),     // tick 25, after 22 and 23
      {0x0A, 0xFF, 0x2F, 0x00},                                 // End at 35, after GHOST
  });
  const Converted quiet = convert(song, one_instrument_bank());
  ASSERT_EQ(quiet.run.status, 0) << quiet.run.output;
  EXPECT_EQ(quiet.output, midi_file(track));
  EXPECT_EQ(quiet.run.output, "\rMeasure 1   \r\n");

  // A dropped event shows only its tick; an unknown instrument leaves its
  // label on the line that the next event continues.
  const Converted verbose = convert(song, one_instrument_bank(), {"/P"});
  ASSERT_EQ(verbose.run.status, 0) << verbose.run.output;
  EXPECT_EQ(verbose.output, midi_file(track));
  EXPECT_EQ(verbose.run.output,
            "Mode:  0  6 \n"
            "Pitch bend range:  0  6 \n"
            "\nMeasure 1: \n"
            "t=0 Pitch bend (1.000000):  0 e0 0 40 \n"
            "t=10 t=12 t=15 Ins: t=20 Pitch bend (0.500000): 14 e0 0 20 \n"
            "t=22 t=23 t=25 Ins:  5 22 \n"
            "t=35 Ins: t=35 End of track \n"
            "\n");
}

TEST(Conversion, CarriedTimeMayNeedAWideDelta) {
  fixture::Song song;
  song.ticks_per_beat = 1;
  song.sound_mode = 1;
  song.voice(9).notes = {{61, 20000}};          // dropped: 0 and 20000
  // Without a volume event the voice has velocity 0, yet its note on and note off are still
  // written.
  song.voice(0).notes = {{0, 30000}, {60, 1}};  // sounds from 30000 to 30001, velocity 0
  const Bytes track = concat({
      mode_record(0x00), range_record(0x01),
      {0x86, 0x81, 0x85, 0x40, 0x90, 0x3C, 0x00},  // 30000 × 420 = 12600000
      {0x83, 0x24, 0x80, 0x3C, 0x00},
      END_OF_TRACK,
  });
  const Converted run = convert(song, fixture::Bank{});
  ASSERT_EQ(run.run.status, 0) << run.run.output;
  EXPECT_EQ(run.output, midi_file(track));
}

// A song cut short after loading: the event whose record cannot be read is
// handed out without data, so nothing is written for it, and its time goes to
// the next event written. The conversion itself reports the failed read.
TEST(Conversion, EventWithoutDataPassesItsTimeOn) {
  fixture::Song song;
  song.ticks_per_beat = 420;
  song.voice(0).notes = {{0, 200}};
  song.voice(0).pitches = {{150, 1.0f}};
  song.voice(10).notes = {{0, 200}};
  // Twenty events on ticks 0 to 190. Cutting five six-byte records from the end of the file leaves
  // those up to tick 140, while the song still announces all twenty.
  for (int16_t t = 0; t < 200; t = static_cast<int16_t>(t + 10)) {
    song.voice(10).pitches.push_back({t, 1.0f});
  }
  // Voice 10's pitch track is the last in the file; keep its first 15 events.
  std::vector<uint8_t> song_bytes =
      fixture::cut(song.bytes(), song.layout().voice_end[10] - 5 * 6);

  const tuneweld::GmMap no_map;
  tuneweld::SongConversion conversion(tuneweld::RunSettings{}, no_map);
  std::vector<uint8_t> bank_bytes = fixture::Bank{}.bytes();
  ASSERT_EQ(conversion.open_bank(platform::File::in_memory(bank_bytes)), std::nullopt);
  // Loading must succeed although the file is short, since the missing records only come to light
  // while the events are being converted.
  ASSERT_EQ(conversion.load_song(platform::File::in_memory(song_bytes), "SONG.ROL"), std::nullopt);

  fixture::MemoryOutput out(false);
  // The failure is reported, but the output checked below is still a complete track with its end
  // marker.
  EXPECT_EQ(conversion.convert(out.file, out.console), tuneweld::FailureKind::SongNotRead);

  // Ticks 0 to 100 are read from the first chunk; the event at 110 lost its
  // record, so the event at 150 stands 50 ticks after the one at 100.
  Bytes track = concat({mode_record(0x01), range_record(0x01), {0x00, 0xEA, 0x00, 0x40}});
  // Ten bends on voice 10, ten ticks apart, bring the track to tick 100. The next one written is
  // voice 0's, with a delta of 32 hexadecimal, or 50.
  for (int i = 1; i <= 10; ++i) track = concat({track, {0x0A, 0xEA, 0x00, 0x40}});
  track = concat({track, {0x32, 0xE0, 0x00, 0x40}, END_OF_TRACK});
  EXPECT_EQ(out.written(), midi_file(track));
  EXPECT_EQ(out.trace, "\rMeasure 1   \r\n");
}

}  // namespace
