// The MIDI file writer on an in-memory output: the framing, variable-length
// deltas, event and meta-event framing, the track length that finish_track
// writes back, and the verbose byte trace.
#include "midi/track_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "fixture/memory_output.h"
#include "fixture/midi_bytes.h"
#include "midi/encoders.h"
#include "platform/file.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fixture::concat;
using fixture::MemoryOutput;

// `size` bytes counting up from `first`.
Bytes counting(std::size_t size, uint8_t first) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

// A whole file with `write` between begin_track and finish_track.
struct Track {
  Bytes file;
  std::string trace;
  int64_t end_position = 0;  // the output's position after finish_track
};

Track one_track(bool verbose, const std::function<void(tuneweld::TrackWriter&)>& write) {
  MemoryOutput out(verbose);
  out.writer.begin_track();
  write(out.writer);
  out.writer.finish_track();
  Track track;
  track.end_position = out.file.position();
  track.file = out.written();
  track.trace = out.trace;
  return track;
}

// The file that holds `events` and End of track, with its length field.
Bytes file_of(const Bytes& events) {
  return fixture::midi_file(concat({events, fixture::end_of_track()}));
}

std::string trace_of(bool verbose, const std::string& events) {
  return verbose ? events + "End of track \n" : "";
}

struct EventCase {
  Bytes data;
  int32_t delta;
  Bytes bytes;        // what goes into the track
  std::string trace;  // verbose mode
};

void PrintTo(const EventCase& c, std::ostream* os) {
  *os << c.data.size() << " bytes at delta " << c.delta;
}

class WriteEvent : public ::testing::TestWithParam<EventCase> {};

TEST_P(WriteEvent, WritesDeltaThenRawBytesAndTracesBoth) {
  const EventCase& c = GetParam();
  for (bool verbose : {true, false}) {
    const Track track =
        one_track(verbose, [&](tuneweld::TrackWriter& w) { w.write_event(c.data, c.delta); });
    EXPECT_EQ(track.file, file_of(c.bytes));
    EXPECT_EQ(track.trace, trace_of(verbose, c.trace));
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
        // The longest event put together with its delta, and one longer,
        // which follows the delta from where it lies: the same framing and
        // trace.
        EventCase{{0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x7E},
                  268435456,
                  {0x81, 0x80, 0x80, 0x80, 0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x7E},
                  "81 80 80 80  0 ff 58 4 4 2 18 8 7e \n"},
        EventCase{{0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x7E, 0x7F},
                  128,
                  {0x81, 0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x7E, 0x7F},
                  "81  0 ff 58 4 4 2 18 8 7e 7f \n"}));

// With no event bytes, only the delta goes out: its groups of 7 bits, most
// significant first, each traced in two columns, and the line still ends.
INSTANTIATE_TEST_SUITE_P(
    Deltas, WriteEvent,
    ::testing::Values(EventCase{{}, 0, {0x00}, " 0 \n"}, EventCase{{}, 6, {0x06}, " 6 \n"},
                      EventCase{{}, 127, {0x7F}, "7f \n"},
                      EventCase{{}, 128, {0x81, 0x00}, "81  0 \n"},
                      EventCase{{}, 420, {0x83, 0x24}, "83 24 \n"},
                      EventCase{{}, 16383, {0xFF, 0x7F}, "ff 7f \n"},
                      EventCase{{}, 16384, {0x81, 0x80, 0x00}, "81 80  0 \n"},
                      EventCase{{}, 32767, {0x81, 0xFF, 0x7F}, "81 ff 7f \n"},
                      // Wider than 16 bits: one gap of about 238 beats.
                      EventCase{{}, 100000, {0x86, 0x8D, 0x20}, "86 8d 20 \n"},
                      EventCase{{}, 2097151, {0xFF, 0xFF, 0x7F}, "ff ff 7f \n"},
                      EventCase{{}, 2097152, {0x81, 0x80, 0x80, 0x00}, "81 80 80  0 \n"},
                      EventCase{{}, 268435455, {0xFF, 0xFF, 0xFF, 0x7F}, "ff ff ff 7f \n"},
                      EventCase{{}, 268435456, {0x81, 0x80, 0x80, 0x80, 0x00}, "81 80 80 80  0 \n"}));

// Two ways of writing the same events left the same file, trace and
// position.
void expect_same_track(const Track& a, const Track& b) {
  EXPECT_EQ(a.file, b.file);
  EXPECT_EQ(a.trace, b.trace);
  EXPECT_EQ(a.end_position, b.end_position);
}

// A channel event given as one number goes out as write_event writes the
// same bytes, at every width of its delta, and a run of them keeps each
// event whole though each is stored as 8 bytes.
TEST(WriteChannelEvent, WritesAndTracesWhatWriteEventDoes) {
  const std::vector<int32_t> deltas = {0, 6, 127, 128, 420, 16383, 16384, 2097151, 2097152, 268435455, 268435456};
  const std::vector<Bytes> events = {{0x90, 0x3C, 0x64}, {0xD5, 0x40}, {0xEA, 0x7F, 0x00}};
  for (bool verbose : {true, false}) {
    for (int32_t delta : deltas) {
      SCOPED_TRACE(testing::Message() << "delta " << delta << (verbose ? ", verbose" : ""));
      const auto all = [&](bool as_number) {
        return one_track(verbose, [&](tuneweld::TrackWriter& w) {
          for (const Bytes& event : events) {
            if (as_number) {
              uint32_t number = 0;
              for (std::size_t i = 0; i < event.size(); ++i) number |= uint32_t{event[i]} << (8 * i);
              if (event.size() == 3) {
                w.write_channel_event<3>(number, delta);
              } else {
                w.write_channel_event<2>(number, delta);
              }
            } else {
              w.write_event(event, delta);
            }
          }
        });
      };
      expect_same_track(all(true), all(false));
    }
  }
}

// A record given in two parts of fixed size goes out as write_seq_specific
// frames the same record given whole, at every width of its delta, both
// where the event fits the room left in the file's write buffer and where it
// does not: a run of them crosses the buffer's end several times.
TEST(WriteSeqSpecificInParts, WritesAndTracesWhatTheWholeRecordDoes) {
  const std::vector<int32_t> deltas = {0, 127, 128, 16384, 2097152, 268435456};
  constexpr std::size_t RUN = 2000;  // 2000 events of 38 to 42 bytes: past 64 KiB
  for (bool verbose : {true, false}) {
    for (int32_t delta : deltas) {
      SCOPED_TRACE(testing::Message() << "delta " << delta << (verbose ? ", verbose" : ""));
      const auto all = [&](bool in_parts) {
        return one_track(verbose, [&](tuneweld::TrackWriter& w) {
          for (std::size_t i = 0; i < RUN; ++i) {
            const uint8_t head[3] = {0x00, 0x01, static_cast<uint8_t>(i)};
            const Bytes body = counting(28, static_cast<uint8_t>(i * 7));
            if (in_parts) {
              w.write_seq_specific(std::span(head), std::span<const uint8_t, 28>(body.data(), 28), delta);
            } else {
              w.write_seq_specific(concat({Bytes(head, head + 3), body}), delta);
            }
          }
        });
      };
      expect_same_track(all(true), all(false));
    }
  }
}

class WriteSeqSpecific : public ::testing::TestWithParam<EventCase> {};

TEST_P(WriteSeqSpecific, FramesTheRecordAndTracesOnlyTheTwoLengths) {
  const EventCase& c = GetParam();
  for (bool verbose : {true, false}) {
    const Track track = one_track(
        verbose, [&](tuneweld::TrackWriter& w) { w.write_seq_specific(c.data, c.delta); });
    EXPECT_EQ(track.file, file_of(c.bytes));
    EXPECT_EQ(track.trace, trace_of(verbose, c.trace));
  }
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

TEST(WriteMetaEvent, FramesTheDataAndTracesOnlyTheTwoLengths) {
  const std::string name = "Tuneweld";
  const Bytes text(name.begin(), name.end());
  const struct {
    uint8_t type;
    Bytes data;
    int32_t delta;
    Bytes bytes;
    std::string trace;
  } cases[] = {
      {0x03, text, 0, concat({{0x00, 0xFF, 0x03, 0x08}, text}), " 0  8 \n"},  // a track name
      {0x01, counting(200, 0x10), 128, concat({{0x81, 0x00, 0xFF, 0x01, 0x81, 0x48},
                                               counting(200, 0x10)}), "81  0 81 48 \n"},
      {0x06, {}, 5, {0x05, 0xFF, 0x06, 0x00}, " 5  0 \n"},
  };
  for (const auto& c : cases) {
    for (bool verbose : {true, false}) {
      const Track track = one_track(
          verbose, [&](tuneweld::TrackWriter& w) { w.write_meta_event(c.type, c.data, c.delta); });
      EXPECT_EQ(track.file, file_of(c.bytes)) << int{c.type};
      EXPECT_EQ(track.trace, trace_of(verbose, c.trace)) << int{c.type};
    }
  }
}

TEST(TrackFraming, BeginTrackWritesBothHeadersWithAZeroLengthAndTracesNothing) {
  MemoryOutput out(true);
  out.writer.begin_track();
  EXPECT_EQ(out.written(), concat({fixture::header_chunk(), fixture::track_start(0)}));
  EXPECT_EQ(out.writer.division(), 420);
  EXPECT_EQ(out.writer.track_byte_count(), 0);
  EXPECT_EQ(out.trace, "");
}

TEST(TrackFraming, EmptyTrackHoldsOnlyEndOfTrack) {
  for (bool verbose : {true, false}) {
    const Track track = one_track(verbose, [](tuneweld::TrackWriter&) {});
    EXPECT_EQ(track.file, file_of({}));
    EXPECT_EQ(track.end_position, 26);
    EXPECT_EQ(track.trace, trace_of(verbose, ""));
  }
}

TEST(TrackFraming, EndOfTrackCarriesItsDeltaAndTracesOnlyItsLabel) {
  struct Case {
    int32_t delta;  // time carried in from events that wrote nothing
    Bytes end;
  };
  const Case cases[] = {
      {0, {0x00, 0xFF, 0x2F, 0x00}},
      {10, {0x0A, 0xFF, 0x2F, 0x00}},
      {1000, {0x87, 0x68, 0xFF, 0x2F, 0x00}},
  };
  const uint8_t note_on[3] = {0x90, 0x3C, 0x7F};
  for (const Case& c : cases) {
    for (bool verbose : {true, false}) {
      MemoryOutput out(verbose);
      out.writer.begin_track();
      out.writer.write_event(note_on, 0);
      out.writer.finish_track(c.delta);
      const Bytes events = {0x00, 0x90, 0x3C, 0x7F};
      EXPECT_EQ(out.written(),
                fixture::midi_file(concat({events, c.end})))
          << c.delta;
      EXPECT_EQ(out.file.position(), static_cast<int64_t>(out.written().size()));
      EXPECT_EQ(out.trace, verbose ? " 0 90 3c 7f \nEnd of track \n" : "") << c.delta;
    }
  }
}

// The length field goes out high byte first, and the output's position ends
// at the end of the track.
TEST(TrackFraming, LengthFieldCountsEveryEventOfALongTrack) {
  // 0x010203 bytes of track: a meta event of 1 + 2 + 3 + 66041 bytes, and
  // End of track.
  const Bytes data = counting(66041, 0);
  const Track track =
      one_track(false, [&](tuneweld::TrackWriter& w) { w.write_meta_event(0x7E, data, 0); });
  ASSERT_EQ(track.file.size(), 22u + 0x010203u);
  EXPECT_EQ(Bytes(track.file.begin() + 18, track.file.begin() + 22),
            (Bytes{0x00, 0x01, 0x02, 0x03}));
  EXPECT_EQ(track.end_position, static_cast<int64_t>(track.file.size()));
}

// Every kind of event, at every width of its delta, in a run that crosses
// the end of the file's write buffer at many places inside the events: every
// byte arrives in order, and the count and the length field hold them all.
TEST(TrackFraming, EventsAcrossTheWriteBuffersEndKeepEveryByte) {
  using fixture::var_len;
  const std::vector<uint32_t> deltas = {0, 5, 127, 128, 420, 16384, 2097152, 268435456};
  const Bytes name = counting(200, 0x20);
  Bytes expected;
  const auto expect = [&](const Bytes& bytes) { expected.insert(expected.end(), bytes.begin(), bytes.end()); };
  const Track track = one_track(false, [&](tuneweld::TrackWriter& w) {
    for (std::size_t i = 0; expected.size() < 3 * 64 * 1024; ++i) {
      const uint32_t delta = deltas[i % deltas.size()];
      const auto d = static_cast<int32_t>(delta);
      const auto n = static_cast<uint8_t>(i);
      switch (i % 7) {
        case 0:
          w.write_channel_event<3>(tuneweld::channel_bytes(0x90, n & 0x7F, 0x64), d);
          expect(concat({var_len(delta), {0x90, static_cast<uint8_t>(n & 0x7F), 0x64}}));
          break;
        case 1:
          w.write_channel_event<2>(tuneweld::channel_bytes(0xD3, n & 0x7F), d);
          expect(concat({var_len(delta), {0xD3, static_cast<uint8_t>(n & 0x7F)}}));
          break;
        case 2: {
          const Bytes event = counting(i % 12, n);  // around the longest event put together
          w.write_event(event, d);
          expect(concat({var_len(delta), event}));
          break;
        }
        case 3: {
          const uint8_t head[3] = {0x00, 0x01, n};
          const Bytes body = counting(28, n);
          w.write_seq_specific(std::span(head), std::span<const uint8_t, 28>(body.data(), 28), d);
          expect(fixture::sequencer_record(delta, concat({{0x00, 0x01, n}, body})));
          break;
        }
        case 4: {
          const Bytes record = counting(i % 5 + 1, n);
          w.write_seq_specific(record, d);
          expect(fixture::sequencer_record(delta, record));
          break;
        }
        case 5:
          w.write_meta_event(0x03, name, d);
          expect(concat({var_len(delta), {0xFF, 0x03}, var_len(200), name}));
          break;
        case 6: {
          const Bytes data = {0x7E, 0x7F, 0x09, n, 0xF7};
          w.write_sysex(data, d);
          expect(concat({var_len(delta), {0xF0, 0x05}, data}));
          break;
        }
      }
      ASSERT_EQ(w.track_byte_count(), static_cast<int32_t>(expected.size())) << "event " << i;
    }
  });
  EXPECT_EQ(track.file, file_of(expected));
  EXPECT_EQ(track.end_position, static_cast<int64_t>(track.file.size()));
}

TEST(TrackFraming, LengthFieldCountsEveryKindOfEvent) {
  const uint8_t note_on[3] = {0x90, 0x3C, 0x7F};
  const uint8_t record[3] = {0x00, 0x03, 0x01};
  const uint8_t name[2] = {'A', 'B'};
  const Track track = one_track(true, [&](tuneweld::TrackWriter& w) {
    w.write_seq_specific(record, 0);
    w.write_event(note_on, 420);
    w.write_meta_event(0x03, name, 200);
    w.write_event({}, 0);
  });
  EXPECT_EQ(track.file, file_of(concat({{0x00, 0xFF, 0x7F, 0x06, 0x00, 0x00, 0x3F, 0x00, 0x03, 0x01},
                                        {0x83, 0x24, 0x90, 0x3C, 0x7F},
                                        {0x81, 0x48, 0xFF, 0x03, 0x02, 'A', 'B'},
                                        {0x00}})));
  EXPECT_EQ(track.trace, trace_of(true, " 0  6 \n83 24 90 3c 7f \n81 48  2 \n 0 \n"));
}

}  // namespace
