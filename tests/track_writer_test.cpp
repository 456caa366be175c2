// The MIDI file writer on an in-memory output: the framing, variable-length
// deltas, event and sequencer-specific framing, the byte count and the
// verbose byte trace.
#include "midi/track_writer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fixture/memory_output.h"
#include "fixture/midi_bytes.h"
#include "platform/file.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fixture::concat;
using fixture::MemoryOutput;

struct VarLenCase {
  int32_t value;
  Bytes bytes;
  std::string trace;
};

// Short names for the rows in test listings.
void PrintTo(const VarLenCase& c, std::ostream* os) { *os << "value " << c.value; }

class VarLen : public ::testing::TestWithParam<VarLenCase> {};

TEST_P(VarLen, WritesGroupsOfSevenBitsMostSignificantFirst) {
  const VarLenCase& c = GetParam();
  for (bool verbose : {true, false}) {
    MemoryOutput out(verbose);
    out.writer.track_byte_count = 10;
    tuneweld::write_var_len(out.writer, c.value);
    EXPECT_EQ(out.written(), c.bytes) << c.value;
    EXPECT_EQ(out.writer.track_byte_count, 10 + static_cast<int32_t>(c.bytes.size())) << c.value;
    EXPECT_EQ(out.trace, verbose ? c.trace : "") << c.value;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Deltas, VarLen,
    ::testing::Values(VarLenCase{0, {0x00}, " 0 "}, VarLenCase{6, {0x06}, " 6 "},
                      VarLenCase{127, {0x7F}, "7f "}, VarLenCase{128, {0x81, 0x00}, "81  0 "},
                      VarLenCase{420, {0x83, 0x24}, "83 24 "},
                      VarLenCase{16383, {0xFF, 0x7F}, "ff 7f "},
                      VarLenCase{16384, {0x81, 0x80, 0x00}, "81 80  0 "},
                      VarLenCase{32767, {0x81, 0xFF, 0x7F}, "81 ff 7f "},
                      // Wider than 16 bits: one gap of about 238 beats.
                      VarLenCase{100000, {0x86, 0x8D, 0x20}, "86 8d 20 "},
                      VarLenCase{2097151, {0xFF, 0xFF, 0x7F}, "ff ff 7f "},
                      VarLenCase{2097152, {0x81, 0x80, 0x80, 0x00}, "81 80 80  0 "}));

struct EventCase {
  Bytes data;
  int32_t delta;
  Bytes bytes;        // what goes to the file
  std::string trace;  // verbose mode
};

void PrintTo(const EventCase& c, std::ostream* os) {
  *os << c.data.size() << " bytes at delta " << c.delta;
}

class WriteEvent : public ::testing::TestWithParam<EventCase> {};

TEST_P(WriteEvent, WritesDeltaThenRawBytesAndTracesBoth) {
  const EventCase& c = GetParam();
  for (bool verbose : {true, false}) {
    MemoryOutput out(verbose);
    tuneweld::write_event(out.writer, c.data.data(), static_cast<int16_t>(c.data.size()), c.delta);
    EXPECT_EQ(out.written(), c.bytes);
    EXPECT_EQ(out.writer.track_byte_count, static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(out.trace, verbose ? c.trace : "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Events, WriteEvent,
    ::testing::Values(
        EventCase{{0x90, 0x3C, 0x64}, 420, {0x83, 0x24, 0x90, 0x3C, 0x64}, "83 24 90 3c 64 \n"},
        EventCase{{0x80, 0x03, 0x00}, 0, {0x00, 0x80, 0x03, 0x00}, " 0 80 3 0 \n"},
        EventCase{{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
                  100000,
                  {0x86, 0x8D, 0x20, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
                  "86 8d 20 ff 51 3 7 a1 20 \n"},
        // No event bytes: only the delta, and the line still ends.
        EventCase{{}, 5, {0x05}, " 5 \n"}, EventCase{{}, 128, {0x81, 0x00}, "81  0 \n"}));

class WriteSeqSpecific : public ::testing::TestWithParam<EventCase> {};

TEST_P(WriteSeqSpecific, FramesTheRecordAndTracesOnlyTheTwoLengths) {
  const EventCase& c = GetParam();
  for (bool verbose : {true, false}) {
    MemoryOutput out(verbose);
    tuneweld::write_seq_specific(out.writer, c.data.data(), static_cast<int16_t>(c.data.size()),
                                 c.delta);
    EXPECT_EQ(out.written(), c.bytes);
    EXPECT_EQ(out.writer.track_byte_count, static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(out.trace, verbose ? c.trace : "");
  }
}

Bytes counting(std::size_t size, uint8_t first) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Records, WriteSeqSpecific,
    ::testing::Values(
        // A 3-byte record: meta length 06.
        EventCase{{0x00, 0x02, 0x01},
                  0,
                  {0x00, 0xFF, 0x7F, 0x06, 0x00, 0x00, 0x3F, 0x00, 0x02, 0x01},
                  " 0  6 \n"},
        // A 31-byte record: meta length 22 (hexadecimal).
        EventCase{counting(31, 0x40), 420,
                  concat({{0x83, 0x24, 0xFF, 0x7F, 0x22, 0x00, 0x00, 0x3F}, counting(31, 0x40)}),
                  "83 24 22 \n"},
        // A record of 125 bytes needs a two-byte meta length (128).
        EventCase{counting(125, 0x00), 1,
                  concat({{0x01, 0xFF, 0x7F, 0x81, 0x00, 0x00, 0x00, 0x3F}, counting(125, 0x00)}),
                  " 1 81  0 \n"}));

TEST(TrackFraming, HeaderChunkSetsDivisionAndLeavesTheCountAlone) {
  MemoryOutput out(true);
  out.writer.track_byte_count = 77;
  EXPECT_EQ(tuneweld::write_header_chunk(out.writer), 14);
  tuneweld::write_track_start(out.writer);
  EXPECT_EQ(out.writer.division, 420);
  EXPECT_EQ(out.writer.track_byte_count, 77);
  EXPECT_EQ(out.written(), concat({fixture::header_chunk(), fixture::track_start(0)}));
  EXPECT_EQ(out.trace, "");
}

TEST(TrackFraming, EndOfTrackPrintsItsLabelButNoneOfItsBytes) {
  struct Case {
    int32_t delta;  // time carried in from events that wrote nothing
    Bytes bytes;
  };
  const Case cases[] = {
      {0, {0x00, 0xFF, 0x2F, 0x00}},
      {10, {0x0A, 0xFF, 0x2F, 0x00}},
      {1000, {0x87, 0x68, 0xFF, 0x2F, 0x00}},
  };
  for (const Case& c : cases) {
    for (bool verbose : {true, false}) {
      MemoryOutput out(verbose);
      out.writer.track_byte_count = 20;
      tuneweld::write_end_of_track(out.writer, c.delta);
      EXPECT_EQ(out.written(), c.bytes) << c.delta;
      EXPECT_EQ(out.writer.track_byte_count, 20 + static_cast<int32_t>(c.bytes.size())) << c.delta;
      EXPECT_EQ(out.trace, verbose ? "End of track \n" : "") << c.delta;
    }
  }
}

TEST(TrackFraming, PatchTrackLengthTouchesOnlyTheLengthField) {
  struct Case {
    int32_t count;
    Bytes field;
  };
  const Case cases[] = {
      {18, {0x00, 0x00, 0x00, 0x12}},
      {0x0A0B0C0D, {0x0A, 0x0B, 0x0C, 0x0D}},  // byte order: bits 31-24 first
  };
  for (const Case& c : cases) {
    MemoryOutput out(true);
    out.bytes.assign(40, 0xEE);
    out.writer.length_field_position = 18;
    out.writer.track_byte_count = c.count;
    out.file.seek(40);
    tuneweld::patch_track_length(out.writer);

    Bytes expected(40, 0xEE);
    std::copy(c.field.begin(), c.field.end(), expected.begin() + 18);
    EXPECT_EQ(out.written(), expected) << c.count;
    EXPECT_EQ(out.writer.track_byte_count, c.count);
    EXPECT_EQ(out.file.position(), 22 + static_cast<int64_t>(c.count));
    EXPECT_EQ(out.trace, "");
  }
}

TEST(TrackFraming, WholeTrackLengthCountsEveryByteAfterTheTrackHeader) {
  MemoryOutput out(false);
  out.writer.length_field_position = tuneweld::write_header_chunk(out.writer) + 4;
  out.writer.track_byte_count = 0;
  tuneweld::write_track_start(out.writer);
  const uint8_t note[3] = {0x90, 0x3C, 0x7F};
  const uint8_t record[3] = {0x00, 0x03, 0x01};
  tuneweld::write_seq_specific(out.writer, record, 3, 0);
  tuneweld::write_event(out.writer, note, 3, 420);
  tuneweld::write_end_of_track(out.writer);
  tuneweld::patch_track_length(out.writer);

  const Bytes& file = out.written();
  ASSERT_EQ(file.size(), 22u + 10u + 5u + 4u);
  EXPECT_EQ(out.file.position(), static_cast<int64_t>(file.size()));
  EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 22), (Bytes{0x00, 0x00, 0x00, 0x13}));
  EXPECT_EQ(Bytes(file.begin() + 32, file.end()),
            (Bytes{0x83, 0x24, 0x90, 0x3C, 0x7F, 0x00, 0xFF, 0x2F, 0x00}));
}

}  // namespace
