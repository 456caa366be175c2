// Broken songs and banks (the table of fixture/broken_inputs): what the
// program prints for each kind, its exit status and what it leaves on disk;
// and, for songs crafted to make a reader loop, that a conversion still ends
// after work bounded by the song's size.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "song/load_song.h"
#include "fixture/broken_inputs.h"
#include "fixture/files.h"
#include "fixture/song_builder.h"
#include "song/scheduler.h"

namespace {

// The sound parameters of each sequencer-specific instrument record in a MIDI
// file: FF 7F, length 34, the identifier 00 00 3F, 00 01, the voice, then
// the 28 parameter bytes.
std::vector<std::vector<uint8_t>> instrument_records(const std::vector<uint8_t>& midi) {
  static const uint8_t START[] = {0xFF, 0x7F, 0x22, 0x00, 0x00, 0x3F, 0x00, 0x01};
  std::vector<std::vector<uint8_t>> records;
  for (auto at = midi.begin(); (at = std::search(at, midi.end(), std::begin(START), std::end(START))) != midi.end();
       ++at) {
    const auto parameters = at + sizeof START + 1;
    if (midi.end() - parameters < 28) break;
    records.emplace_back(parameters, parameters + 28);
  }
  return records;
}

TEST(BadInput, EachKindOfBrokenInputGivesItsMessageAndStatus) {
  for (const fixture::BrokenInput& c : fixture::broken_inputs()) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    std::vector<std::string> inputs;
    if (c.song) {
      dir.write("SONG.ROL", *c.song);
      inputs.push_back("SONG.ROL");
    }
    if (c.bank) {
      dir.write("STANDARD.BNK", *c.bank);
      inputs.push_back("STANDARD.BNK");
    }

    const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), c.arguments);
    EXPECT_EQ(run.output, c.printed);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.errors, c.errors);

    std::vector<std::string> expected_files = inputs;
    if (c.instrument_records != fixture::NO_OUTPUT) expected_files.push_back("SONG.MDI");
    std::sort(expected_files.begin(), expected_files.end());
    // A failed run leaves neither an output nor its temporary file behind.
    EXPECT_EQ(dir.list(), expected_files);
    if (c.instrument_records != fixture::NO_OUTPUT && dir.exists("SONG.MDI")) {
      const std::vector<std::vector<uint8_t>> records = instrument_records(dir.read("SONG.MDI"));
      EXPECT_EQ(static_cast<int>(records.size()), c.instrument_records);
      if (!c.parameters.empty() && !records.empty()) {
        EXPECT_EQ(records[0], c.parameters);
      }
    }
  }
}

// Loads a song from memory and takes events until End, at most `limit`.
struct Drained {
  bool loaded = false;
  bool ended = false;
  bool read_failed = false;
  long events = 0;
  std::size_t largest_buffer = 0;  // events of room in any counted stream's buffer
};

Drained drain(std::vector<uint8_t> bytes, long limit) {
  Drained result;
  tuneweld::SongFile song;
  song.handle = platform::File::in_memory(bytes);
  auto scheduler = std::make_unique<tuneweld::Scheduler>();
  // A song converts only with positive ticks per beat.
  result.loaded = tuneweld::load_song(song, *scheduler) != 0 && song.header.ticks_per_beat() > 0;
  if (!result.loaded) return result;
  result.largest_buffer = scheduler->tracks().tempo.buffer().capacity();
  for (const tuneweld::VoiceCursor& v : scheduler->tracks().voices) {
    result.largest_buffer = std::max({result.largest_buffer, v.volume.buffer().capacity(),
                                      v.instrument.buffer().capacity(), v.pitch.buffer().capacity()});
  }
  tuneweld::ScheduledEvent event;
  while (result.events < limit) {
    if (scheduler->next_event(event) == tuneweld::EventKind::End) {
      result.ended = true;
      break;
    }
    ++result.events;
  }
  result.read_failed = scheduler->read_failed();
  return result;
}

// Drains in a child process that alarm() ends after 20 seconds, so a reader
// that never stops fails the test instead of hanging it. None when the child
// did not finish.
std::optional<Drained> drain_in_time(const std::vector<uint8_t>& bytes, long limit) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    ::alarm(20);
    const Drained d = drain(bytes, limit);
    const bool sent = ::write(pipe_ends[1], &d, sizeof d) == static_cast<ssize_t>(sizeof d);
    ::_exit(sent ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  Drained d;
  const ssize_t got = child > 0 ? ::read(pipe_ends[0], &d, sizeof d) : -1;
  ::close(pipe_ends[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  if (got != static_cast<ssize_t>(sizeof d) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return d;
}

struct Crafted {
  std::string what;
  std::vector<uint8_t> bytes;
  bool loads;
};

std::vector<Crafted> crafted_songs() {
  std::vector<Crafted> rows;
  // A counted track that claims 32767 events where the file holds 12. The
  // claim moves every later track past the end of the file, so they read as
  // empty; the stream itself goes on into the bytes that follow it.
  for (fixture::Track track : fixture::COUNTED_TRACKS) {
    fixture::Song s;
    s.voice(0).notes = {{60, 100}};
    for (int16_t t = 0; t < 12; ++t) s.add_event(track, 0, t, 0.5f);
    s.set_count(track, 0, 32767);
    rows.push_back({std::string(fixture::track_name(track)) + " count far beyond a short file", s.bytes(), true});
  }
  {
    fixture::Song s;
    s.voice(0).notes.assign(5000, {0, 0});
    s.voice(0).notes.push_back({60, 4});
    rows.push_back({"5000 rests of zero ticks before a note", s.bytes(), true});
  }
  {
    // The file ends with the rests.
    fixture::Song s;
    s.voice(10).notes.assign(5000, {0, 0});
    s.voice(10).length = 4;
    rows.push_back({"5000 rests of zero ticks that never reach the length",
                    fixture::cut(s.bytes(), s.layout().note_length[10] + 2 + 4 * 5000), false});
  }
  {
    fixture::Song s;
    s.voice(0).notes = {{60, 10}, {61, -20}, {62, 30}};
    s.voice(0).length = 20;
    rows.push_back({"a note of negative duration", s.bytes(), true});
  }
  {
    fixture::Song s;
    s.voice(10).notes = {{60, 20000}, {61, 20000}};
    s.voice(10).length = 30000;
    rows.push_back({"durations whose 16-bit sum wraps below the length",
                    fixture::cut(s.bytes(), s.layout().note_length[10] + 2 + 4 * 2), false});
  }
  {
    fixture::Song s;
    s.ticks_per_beat = 1;
    s.voice(0).notes.assign(20000, {60, 1});
    for (int v = 1; v < 11; ++v) {
      s.voice(v).notes.assign(300, {static_cast<int16_t>(40 + v), 0});
      s.voice(v).notes.push_back({0, 1});
    }
    rows.push_back({"20000 notes and many notes of zero ticks", s.bytes(), true});
  }
  return rows;
}

TEST(BadInput, ConversionOfACraftedSongEndsAfterWorkBoundedByItsSize) {
  for (const Crafted& c : crafted_songs()) {
    SCOPED_TRACE(c.what);
    const long size = static_cast<long>(c.bytes.size());
    // Every event uses bytes of the file of its own: a note (4 bytes) gives a
    // note on and at most one note off, any other event takes 6 bytes or more.
    const long most_events = size / 2;
    const std::optional<Drained> drained = drain_in_time(c.bytes, 4 * most_events + 1000);
    ASSERT_TRUE(drained) << "loading and converting did not finish within 20 seconds";
    const Drained& d = *drained;
    ASSERT_EQ(d.loaded, c.loads);
    if (!d.loaded) continue;
    EXPECT_TRUE(d.ended) << d.events << " events without an end";
    EXPECT_LE(d.events, most_events);
    // Memory is fixed by the format: no chunk buffer grows with a track.
    EXPECT_LE(d.largest_buffer, 12u);
  }
}

}  // namespace
