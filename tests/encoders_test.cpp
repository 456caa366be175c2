// The event encoders on an in-memory output: the bytes of every kind of
// event, the settings records, the kept ranges of the data bytes, and the
// verbose labels in front of the writer's byte trace.
#include "midi/encoders.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "common/bytes.h"
#include "common/records.h"
#include "fixture/bank_builder.h"
#include "fixture/memory_output.h"
#include "midi/track_writer.h"
#include "platform/file.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fixture::MemoryOutput;

// Calls the event encoders one case at a time and compares the bytes that reach a MemoryOutput
// with the expected ones; some tests also check the writer's trace text and its track byte count.
// The flag given to MemoryOutput turns the verbose trace on or off. Each case builds its own
// output, so bytes, trace and count start empty and no case depends on an earlier one. Two helpers
// build the raw events, and the instrument tests look their sounds up in a small bank opened from
// memory. Plain tables serve the settings, instrument and note tests, while volume, pitch bend and
// tempo use parameterized suites split into values in range and out of range.
constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
constexpr float INFINITE = std::numeric_limits<float>::infinity();

// The value goes in as a little-endian float at byte 2. The empty braces zero the event first, so
// the two bytes before the value are 0.
tuneweld::ValueEvent value_event(float value) {
  tuneweld::ValueEvent event{};
  tuneweld::write_le_f32(event.bytes + 2, value);
  return event;
}

// The name starts at byte 2 and is cut at NAME_SIZE. A shorter name is padded by the zeros of the
// initialization, and one that fills the field has no zero after it.
tuneweld::InstrumentEvent instrument_event(const std::string& name) {
  tuneweld::InstrumentEvent event{};
  for (std::size_t i = 0; i < name.size() && i < tuneweld::InstrumentEvent::NAME_SIZE; ++i) {
    event.bytes[2 + i] = static_cast<uint8_t>(name[i]);
  }
  return event;
}

// ---- settings records ----

TEST(SettingsEvents, ModeIsOneOnlyForTheElevenVoiceMode) {
  // Only 0 gives mode 1. The row with 255 shows that any high value counts as nonzero, not just
  // the neighbours 1 and 2.
  const struct {
    uint8_t sound_mode;
    uint8_t mode;
  } cases[] = {{0, 0x01}, {1, 0x00}, {2, 0x00}, {255, 0x00}};
  for (const auto& c : cases) {
    MemoryOutput out(true);
    tuneweld::write_mode_event(out.writer, c.sound_mode);
    // Delta time 0, the sequencer-specific meta event FF 7F, the length 6, then six bytes: a
    // five-byte prefix ending in 02 and the mode. The last byte of the prefix tells the records
    // apart: 01 for an instrument, 02 for the mode, 03 for the bend range.
    EXPECT_EQ(out.written(), (Bytes{0x00, 0xFF, 0x7F, 0x06, 0x00, 0x00, 0x3F, 0x00, 0x02, c.mode}))
        << int{c.sound_mode};
    // The trace of a settings record holds just the delta time and the length. Bytes of
    // variable-length numbers are padded to two columns, which is why two spaces stand before the
    // 0 and the 6.
    EXPECT_EQ(out.trace, "Mode:  0  6 \n");
    EXPECT_EQ(out.writer.track_byte_count(), 10);
  }
}

TEST(SettingsEvents, PitchBendRangeKeepsTheLowEightBits) {
  // 300 is 0x12C, so 0x2C is left. The range is masked here, unlike note numbers and velocities,
  // which stop at their limits.
  const struct {
    int16_t range;
    uint8_t byte;
  } cases[] = {{1, 0x01}, {12, 0x0C}, {300, 0x2C}, {255, 0xFF}};
  for (const auto& c : cases) {
    MemoryOutput out(true);
    tuneweld::write_pitch_bend_range_event(out.writer, c.range);
    EXPECT_EQ(out.written(), (Bytes{0x00, 0xFF, 0x7F, 0x06, 0x00, 0x00, 0x3F, 0x00, 0x03, c.byte}))
        << c.range;
    EXPECT_EQ(out.trace, "Pitch bend range:  0  6 \n");
  }
}

// ---- instrument changes ----

class InstrumentChange : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running, so the tests below can count on an
  // open bank.
  void SetUp() override {
    fixture::Bank bank;
    bank.instruments = {{"BRASS", fixture::parameters(5)}, {"CELESTA", fixture::parameters(9)}};
    bank_bytes_ = bank.bytes();
    ASSERT_EQ(tuneweld::open_bank(platform::File::in_memory(bank_bytes_), bank_),
              tuneweld::BANK_OK);
  }

  // The in-memory file works on this vector itself, so the vector must live as long as the handle.
  // Members are destroyed in reverse order, so it has to stay declared before bank_.
  Bytes bank_bytes_;
  tuneweld::BankHandle bank_;
};

TEST_F(InstrumentChange, SendsTheVoiceAndTheTwentyEightSoundParameters) {
  // The seed repeats the one SetUp gave the named instrument, so the expected parameters show
  // which entry was found. A delta of 420 is 3 * 128 + 36, written as 0x83 (3 with the
  // continuation bit) and 0x24.
  const struct {
    int16_t voice;
    std::string name;
    uint8_t seed;
    int32_t delta;
    Bytes delta_bytes;
    std::string trace_prefix;
  } cases[] = {
      {3, "CELESTA", 9, 0, {0x00}, "Ins:  0 22 \n"},
      {10, "brass", 5, 420, {0x83, 0x24}, "Ins: 83 24 22 \n"},  // names match in any case
  };
  for (const auto& c : cases) {
    MemoryOutput out(true);
    EXPECT_TRUE(tuneweld::write_instrument_change(out.writer, bank_, c.voice,
                                                  instrument_event(c.name), c.delta));
    Bytes expected = c.delta_bytes;
    // The length 0x22 is 34: the five prefix bytes, the voice and 28 parameters.
    for (uint8_t b : {0xFF, 0x7F, 0x22, 0x00, 0x00, 0x3F, 0x00, 0x01}) expected.push_back(b);
    expected.push_back(static_cast<uint8_t>(c.voice));
    const fixture::Parameters p = fixture::parameters(c.seed);
    expected.insert(expected.end(), p.begin(), p.end());
    EXPECT_EQ(out.written(), expected) << c.name;
    // 37 is FF, 7F and the length byte plus the 34 bytes they announce; the delta time adds one or
    // two more.
    EXPECT_EQ(out.written().size(), 37u + c.delta_bytes.size());
    EXPECT_EQ(out.writer.track_byte_count(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(out.trace, c.trace_prefix);
  }
}

// The label goes out before the name is known to be missing, so the trace stops without a line
// end. The false result also means that the delta of 420 was not written to the track.
TEST_F(InstrumentChange, UnknownNameWritesNothingAndLeavesTheLineOpen) {
  MemoryOutput out(true);
  EXPECT_FALSE(
      tuneweld::write_instrument_change(out.writer, bank_, 0, instrument_event("OBOE"), 420));
  EXPECT_EQ(out.written(), Bytes{});
  EXPECT_EQ(out.writer.track_byte_count(), 0);
  EXPECT_EQ(out.trace, "Ins: ");
}

// ---- notes ----

TEST(Notes, NoteOnAndNoteOffBytesAndLabels) {
  enum class Kind { On, Off };
  // The status byte is 0x90 for a note on or 0x80 for a note off, with the voice in its low four
  // bits: voice 10 gives 0x9A.
  const struct {
    Kind kind;
    int16_t voice;
    tuneweld::SoundingNote note;
    int32_t delta;
    Bytes bytes;
    std::string trace;
  } cases[] = {
      {Kind::On, 2, {60, 127}, 420, {0x83, 0x24, 0x92, 0x3C, 0x7F}, "Note on:  83 24 92 3c 7f \n"},
      {Kind::Off, 2, {60, 127}, 420, {0x83, 0x24, 0x82, 0x3C, 0x7F}, "Note off: 83 24 82 3c 7f \n"},
      {Kind::On, 10, {72, 63}, 0, {0x00, 0x9A, 0x48, 0x3F}, "Note on:   0 9a 48 3f \n"},
      {Kind::Off, 0, {72, 63}, 7, {0x07, 0x80, 0x48, 0x3F}, "Note off:  7 80 48 3f \n"},
      // Velocity 0: still a note on, with velocity byte 0, labelled as a note off.
      {Kind::On, 1, {60, 0}, 0, {0x00, 0x91, 0x3C, 0x00}, "Note off:  0 91 3c 0 \n"},
      {Kind::Off, 1, {60, 0}, 0, {0x00, 0x81, 0x3C, 0x00}, "Note off:  0 81 3c 0 \n"},
      // Out-of-range note numbers and velocities are kept to 0..127.
      {Kind::On, 0, {200, 190}, 0, {0x00, 0x90, 0x7F, 0x7F}, "Note on:   0 90 7f 7f \n"},
      {Kind::On, 0, {-3, -5}, 0, {0x00, 0x90, 0x00, 0x00}, "Note on:   0 90 0 0 \n"},
      {Kind::Off, 0, {128, 128}, 0, {0x00, 0x80, 0x7F, 0x7F}, "Note off:  0 80 7f 7f \n"},
      // A velocity of 256 has no low 8 bits but is not 0: a sounding note.
      {Kind::On, 0, {60, 256}, 0, {0x00, 0x90, 0x3C, 0x7F}, "Note on:   0 90 3c 7f \n"},
  };
  for (const auto& c : cases) {
    MemoryOutput out(true);
    // The kind picks the call, since the label cannot: a note on with velocity 0 is traced as a
    // note off.
    if (c.kind == Kind::On) {
      tuneweld::write_note_on(out.writer, c.voice, c.note, c.delta);
    } else {
      tuneweld::write_note_off(out.writer, c.voice, c.note, c.delta);
    }
    EXPECT_EQ(out.written(), c.bytes) << c.trace;
    EXPECT_EQ(out.trace, c.trace);
  }
}

// ---- volume, pitch, tempo ----

struct ValueCase {
  float value;
  Bytes data;  // the data bytes after the status byte (or after FF 51 03)
};

// Short names for the rows in test listings.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << "value " << c.value; }

class Volume : public ::testing::TestWithParam<ValueCase> {};

// 0.5 * 127 is 63.5 and gives 0x3F; 0.999 * 127 is about 126.9 and gives 0x7E, so rounding to
// nearest would fail both rows. Channel pressure has a single data byte.
TEST_P(Volume, IsChannelPressureOfValueTimes127Truncated) {
  const ValueCase& c = GetParam();
  MemoryOutput out(false);
  tuneweld::write_volume(out.writer, 5, value_event(c.value), 0);
  Bytes expected = {0x00, 0xD5};
  expected.insert(expected.end(), c.data.begin(), c.data.end());
  EXPECT_EQ(out.written(), expected) << c.value;
}

// A plain TEST may share the name with the parameterized suite, whose instances are registered
// under their prefix, as in InRange/Volume. The delta 16384 is the smallest that needs three
// bytes, 81 80 00.
TEST(Volume, VerboseLabelLeavesTheValueOut) {
  MemoryOutput out(true);
  tuneweld::write_volume(out.writer, 10, value_event(0.5f), 16384);
  EXPECT_EQ(out.trace, "Volume: 81 80  0 da 3f \n");
}

INSTANTIATE_TEST_SUITE_P(InRange, Volume,
                         ::testing::Values(ValueCase{1.0f, {0x7F}}, ValueCase{0.0f, {0x00}},
                                           ValueCase{0.5f, {0x3F}}, ValueCase{0.75f, {0x5F}},
                                           ValueCase{0.999f, {0x7E}}, ValueCase{0.1f, {0x0C}}));
// 2.02 * 127 truncates to 256, whose low eight bits are 0, so masking would turn a loud value
// silent. 1e30 and the infinity do not fit an integer, so the limits have to be applied before the
// conversion.
INSTANTIATE_TEST_SUITE_P(OutOfRange, Volume,
                         ::testing::Values(ValueCase{1.5f, {0x7F}}, ValueCase{2.02f, {0x7F}},
                                           ValueCase{-0.5f, {0x00}}, ValueCase{1e30f, {0x7F}},
                                           ValueCase{-INFINITE, {0x00}},
                                           ValueCase{NOT_A_NUMBER, {0x00}}));

class PitchBend : public ::testing::TestWithParam<ValueCase> {};

TEST_P(PitchBend, IsValueTimes8192SplitIntoTwoSevenBitHalves) {
  const ValueCase& c = GetParam();
  MemoryOutput out(false);
  tuneweld::write_pitch_bend(out.writer, 7, value_event(c.value), 420);
  Bytes expected = {0x83, 0x24, 0xE7};
  expected.insert(expected.end(), c.data.begin(), c.data.end());
  EXPECT_EQ(out.written(), expected) << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    InRange, PitchBend,
    ::testing::Values(ValueCase{1.0f, {0x00, 0x40}}, ValueCase{0.0f, {0x00, 0x00}},
                      ValueCase{0.5f, {0x00, 0x20}}, ValueCase{1.5f, {0x00, 0x60}},
                      ValueCase{0.999f, {0x77, 0x3F}}, ValueCase{1.99f, {0x2E, 0x7F}},
                      ValueCase{1.9999f, {0x7F, 0x7F}}));
// Beyond either end the bend stops at its end instead of wrapping around.
INSTANTIATE_TEST_SUITE_P(OutOfRange, PitchBend,
                         ::testing::Values(ValueCase{2.0f, {0x7F, 0x7F}},
                                           ValueCase{3.0f, {0x7F, 0x7F}},
                                           ValueCase{1e30f, {0x7F, 0x7F}},
                                           ValueCase{-0.5f, {0x00, 0x00}},
                                           ValueCase{-INFINITE, {0x00, 0x00}},
                                           // Not a number: no bend, the centre.
                                           ValueCase{NOT_A_NUMBER, {0x00, 0x40}}));

TEST(PitchBend, VerboseLabelShowsTheValue) {
  MemoryOutput out(true);
  tuneweld::write_pitch_bend(out.writer, 0, value_event(0.5f), 0);
  EXPECT_EQ(out.trace, "Pitch bend (0.500000):  0 e0 0 20 \n");
}

struct TempoCase {
  float multiplier;
  float basic_tempo;
  Bytes data;  // microseconds per quarter note, 3 bytes
};

// GoogleTest finds this through the namespace of its argument, so it must stay in the same
// namespace as TempoCase.
void PrintTo(const TempoCase& c, std::ostream* os) {
  *os << c.multiplier << " x " << c.basic_tempo;
}

class Tempo : public ::testing::TestWithParam<TempoCase> {};

// The result is 60000000 / (multiplier * basic tempo), truncated: 120 gives 500000, or 07 A1 20.
// The product and the quotient are each rounded to float first. At 151 the quotient is about
// 397350.99, which a float holds as 397351; in double precision it would truncate to 397350 and
// end in 26 instead of 27.
TEST_P(Tempo, IsMicrosecondsPerQuarterNoteInSinglePrecision) {
  const TempoCase& c = GetParam();
  MemoryOutput out(false);
  tuneweld::write_tempo(out.writer, c.basic_tempo, value_event(c.multiplier), 0);
  Bytes expected = {0x00, 0xFF, 0x51, 0x03};
  expected.insert(expected.end(), c.data.begin(), c.data.end());
  EXPECT_EQ(out.written(), expected) << c.multiplier << " x " << c.basic_tempo;
}

INSTANTIATE_TEST_SUITE_P(
    InRange, Tempo,
    ::testing::Values(TempoCase{1.0f, 120.0f, {0x07, 0xA1, 0x20}},
                      TempoCase{1.0f, 100.0f, {0x09, 0x27, 0xC0}},
                      TempoCase{1.0f, 90.0f, {0x0A, 0x2C, 0x2A}},   // 666666.6875 truncated
                      TempoCase{1.0f, 151.0f, {0x06, 0x10, 0x27}},  // quotient rounded up to 397351
                      TempoCase{1.6f, 75.0f, {0x07, 0xA1, 0x20}},   // product rounded to 120
                      TempoCase{0.5f, 120.0f, {0x0F, 0x42, 0x40}},  // 1000000
                      TempoCase{1.0f, 4.0f, {0xE4, 0xE1, 0xC0}},    // 15000000, still 24 bits
                      TempoCase{3.6f, 1.0f, {0xFE, 0x50, 0x2B}}));  // 16666667, just below 2^24
// Tempos the three bytes cannot hold stop at the slowest (FF FF FF) or the
// fastest (00 00 01) instead of keeping the low bits of the quotient.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, Tempo,
    ::testing::Values(TempoCase{1.0f, 3.0f, {0xFF, 0xFF, 0xFF}},  // 20000000 is 2^24 or more
                      TempoCase{0.01f, 120.0f, {0xFF, 0xFF, 0xFF}},
                      TempoCase{0.0f, 120.0f, {0xFF, 0xFF, 0xFF}},
                      TempoCase{1.0f, 0.0f, {0xFF, 0xFF, 0xFF}},
                      TempoCase{-1.0f, 120.0f, {0xFF, 0xFF, 0xFF}},
                      TempoCase{NOT_A_NUMBER, 120.0f, {0xFF, 0xFF, 0xFF}},
                      TempoCase{1.0f, NOT_A_NUMBER, {0xFF, 0xFF, 0xFF}},
                      TempoCase{1e9f, 1.0f, {0x00, 0x00, 0x01}},  // 0.06 microseconds
                      TempoCase{INFINITE, 1.0f, {0x00, 0x00, 0x01}}));

TEST(Tempo, VerboseLabelShowsTheMultiplierNotTheTempo) {
  MemoryOutput out(true);
  tuneweld::write_tempo(out.writer, 120.0f, value_event(1.0f), 128);
  // 128 is the smallest delta that needs two bytes, 81 00. With the six bytes of the tempo event
  // they make the count of 8 below.
  EXPECT_EQ(out.trace, "Tempo (1.000000): 81  0 ff 51 3 7 a1 20 \n");
  EXPECT_EQ(out.writer.track_byte_count(), 8);
}

TEST(Encoders, VerboseOffPrintsNothing) {
  MemoryOutput out(false);
  tuneweld::write_mode_event(out.writer, 0);
  tuneweld::write_pitch_bend_range_event(out.writer, 1);
  tuneweld::write_note_on(out.writer, 0, {60, 100}, 0);
  tuneweld::write_note_off(out.writer, 0, {60, 100}, 4);
  tuneweld::write_volume(out.writer, 0, value_event(1.0f), 0);
  tuneweld::write_pitch_bend(out.writer, 0, value_event(1.0f), 0);
  tuneweld::write_tempo(out.writer, 120.0f, value_event(1.0f), 0);
  // The terms follow the order of the calls. Each delta is below 128 and takes one byte, so volume
  // is 3 bytes and tempo 7. The full size shows that switching the trace off leaves the output
  // whole.
  EXPECT_EQ(out.written().size(), 10u + 10u + 4u + 4u + 3u + 4u + 7u);
  EXPECT_EQ(out.trace, "");
}

}  // namespace
