// Loading a song: where each track is found, the first chunk of each stream,
// and which files load at all.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fixture/event_list.h"
#include "fixture/song_builder.h"
#include "platform/file.h"
#include "platform/read_window.h"
#include "song/read_policy.h"

namespace {

using tuneweld::CountedStream;
using tuneweld::VoiceCursor;

// Builds small songs with the fixture, turns them into bytes, loads them and compares the
// resulting cursors and scheduler state with worked-out offsets. The builder's layout() supplies
// the offsets where a fixed number would not do, both for cutting a file short and for the
// expected positions. The table tests run their cases through one loop and name the case in the
// trace. Scheduler state is looked at once loaded() has been checked, since a failed load has none
// to compare. This constant exceeds the size of any song, so the uncut case can use the same cut()
// call as the others.
constexpr std::size_t WHOLE_FILE = SIZE_MAX;

// Tempo track of two events, voice 0 with two notes and two events on each
// counted track, voice 1 with one note; the other voices are empty.
//
//   201 tempo count      203 tempo events (12 bytes)
//   230 v0 note length   232 notes (8)
//   255 v0 instruments   257 events (28)
//   300 v0 volumes       302 events (12)
//   329 v0 pitches       331 events (12)   343 end of voice 0
//   358 v1 note length   360 note (4)
//   379, 396, 413 v1 counts (0)            415 end of voice 1
//   then 9 empty voices of 68 bytes: 1027 bytes in all
fixture::Song two_voice_song() {
  fixture::Song song;
  song.tempo = {{0, 1.0f}, {8, 2.0f}};
  // The durations add up to 8, which becomes the length field at 230. Its low byte is therefore 8,
  // and the cut at 231 relies on that.
  song.voice(0).notes = {{60, 4}, {62, 4}};
  song.voice(0).instruments = {{0, "PIANO1"}, {4, "FLUTE"}};
  song.voice(0).volumes = {{0, 1.0f}, {4, 0.5f}};
  song.voice(0).pitches = {{0, 1.0f}, {4, 1.5f}};
  song.voice(1).notes = {{64, 8}};
  return song;
}

// Lists the voices whose flag is nonzero in ascending order, so a test can compare them with a
// plain list such as {0, 1}.
std::vector<int> active_voices(const tuneweld::Scheduler& scheduler) {
  std::vector<int> active;
  for (int v = 0; v < tuneweld::VOICE_COUNT; ++v) {
    if (scheduler.tracks().voice_active[static_cast<std::size_t>(v)] != 0) active.push_back(v);
  }
  return active;
}

// Guards the cut table in the next test. Its lengths are literal offsets into this song, so a
// change to the song or to what the fixture writes has to show up here as a moved field, not as a
// puzzling load result there.
TEST(SongLoading, TwoVoiceSongHasTheLayoutTheCutPointsAssume) {
  const fixture::Song song = two_voice_song();
  const fixture::SongLayout layout = song.layout();
  EXPECT_EQ(song.bytes().size(), 1027u);
  EXPECT_EQ(layout.note_length[0], 230u);
  EXPECT_EQ(layout.instrument_count[0], 255u);
  EXPECT_EQ(layout.volume_count[0], 300u);
  EXPECT_EQ(layout.pitch_count[0], 329u);
  EXPECT_EQ(layout.voice_end[0], 343u);
  EXPECT_EQ(layout.note_length[1], 358u);
}

struct CutCase {
  const char* name;
  std::size_t length;  // bytes left of the two-voice song
  bool loads;
  std::vector<int> active;  // when it loads
};

// A file may end anywhere from the end of one track to the start of the next count or length
// field: 215 and 230 both load, because the 15 bytes between them are skipped. Once part of a
// field is there, what it announces must follow: at 257 the count of 2 is whole but its 28 bytes
// are missing, so the load fails. The tempo track is needed in any case, so 201 fails.
TEST(SongLoading, FileCutShortLoadsOnlyWhereEveryFieldItNeedsIsWhole) {
  const std::vector<CutCase> cases = {
      {"empty file", 0, false, {}},
      {"header one byte short", 200, false, {}},
      {"ends after the header", 201, false, {}},
      {"half a tempo count", 202, false, {}},
      {"tempo count without events", 203, false, {}},
      {"tempo chunk one byte short", 214, false, {}},
      {"ends after the tempo events", 215, true, {}},
      {"ends before voice 0's note length", 230, true, {}},
      // The low byte alone reads as length 8, and no note follows.
      {"half of voice 0's note length", 231, false, {}},
      {"one note of two", 236, false, {}},
      {"one and a half notes of two", 238, false, {}},
      // The first note chunk reads short, which is not an error.
      {"ends after voice 0's notes", 240, true, {0}},
      {"ends before voice 0's instrument count", 255, true, {0}},
      {"half of the instrument count (reads 2)", 256, false, {}},
      {"instrument count without events", 257, false, {}},
      {"instrument chunk one byte short", 284, false, {}},
      {"ends after voice 0's instruments", 285, true, {0}},
      {"volume count without events", 302, false, {}},
      {"volume chunk one byte short", 313, false, {}},
      {"ends after voice 0's volumes", 314, true, {0}},
      {"pitch chunk one byte short", 342, false, {}},
      {"ends after voice 0", 343, true, {0}},
      {"voice 1's note length without its note", 360, false, {}},
      {"ends after voice 1's note", 364, true, {0, 1}},
      {"ends after voice 1", 415, true, {0, 1}},
      {"whole file", WHOLE_FILE, true, {0, 1}},
  };
  const std::vector<uint8_t> whole = two_voice_song().bytes();
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::LoadedSong song(fixture::cut(whole, c.length));
    // EXPECT lets the remaining cases run after a mismatch, and the check on loaded() below keeps
    // a failed load from being asked for its scheduler.
    EXPECT_EQ(song.loaded(), c.loads);
    if (song.loaded()) {
      EXPECT_EQ(active_voices(song.scheduler()), c.active);
    }
  }
}

// The bytes come from a function so that each case can build, alter and cut its own song. As
// above, the active list is compared only for songs that load.
struct SongCase {
  const char* name;
  std::function<std::vector<uint8_t>()> bytes;
  bool loads;
  std::vector<int> active;  // when it loads
};

TEST(SongLoading, TracksThatCannotBeReadFailTheLoad) {
  const std::vector<SongCase> cases = {
      {"negative instrument count",
       [] {
         fixture::Song s = two_voice_song();
         // The count is set apart from the event list, which still holds two events, so the stored
         // count no longer matches them.
         s.voice(0).instrument_count = -1;
         return s.bytes();
       },
       false, {}},
      {"negative volume count",
       [] {
         fixture::Song s = two_voice_song();
         s.voice(1).volume_count = -1;
         return s.bytes();
       },
       false, {}},
      {"negative pitch count on the last voice",
       [] {
         fixture::Song s = two_voice_song();
         s.voice(10).pitch_count = -2;
         return s.bytes();
       },
       false, {}},
      {"negative tempo count reads as an empty tempo track",
       [] {
         fixture::Song s = two_voice_song();
         // With a count of -1 no tempo events are read, so events left in the file would push
         // voice 0 away from where the loader looks for it.
         s.tempo.clear();
         s.tempo_count = -1;
         return s.bytes();
       },
       true, {0, 1}},
      {"count larger than the events in the file",
       [] {
         fixture::Song s = two_voice_song();
         // This is the last track of the last voice, so the file ends right after the count. On an
         // earlier track the bytes that follow would be read as the announced event instead.
         s.voice(10).pitch_count = 1;
         return s.bytes();
       },
       false, {}},
      // The low byte of 256 is 0: the length read short is 0, not an error.
      {"half a note length whose low byte is 0",
       [] {
         fixture::Song s = two_voice_song();
         // The durations add up to 256, or 0x0100, stored low byte first. The cut at 231 leaves
         // just that low byte, so the length reads as 0 and no note is needed, while the same cut
         // of the unaltered song reads 8 and fails.
         s.voice(0).notes = {{60, 4}, {62, 252}};
         return fixture::cut(s.bytes(), 231);
       },
       true, {}},
      {"last voice's durations never reach its length before the file ends",
       [] {
         fixture::Song s;
         s.voice(10).notes = {{60, 60}};
         s.voice(10).length = 100;
         // Keeps the two length bytes and one note of four bytes. The durations reach 60 of 100,
         // so the scan needs another note and finds the end of the file.
         return fixture::cut(s.bytes(), s.layout().note_length[10] + 2 + 4);
       },
       false, {}},
      {"last voice's durations reach its length just before the file ends",
       [] {
         fixture::Song s;
         s.voice(10).notes = {{60, 60}, {62, 60}};
         s.voice(10).length = 100;
         // Keeps both notes: 60 + 60 = 120 reaches 100 at the second one. The note track is then
         // complete, and the file may end there although the voice's other tracks are gone.
         return fixture::cut(s.bytes(), s.layout().note_length[10] + 2 + 8);
       },
       true, {10}},
      // The second chunk reads short after two notes; the rest of the scratch
      // buffer still holds the first chunk's durations, which must not count.
      {"durations run out inside a second note chunk",
       [] {
         fixture::Song s;
         for (int i = 0; i < 70; ++i) s.voice(0).notes.push_back({60, 1});
         s.voice(0).length = 74;
         // Leaves 66 of the 70 notes: 64 fill the first chunk and two fall in the second. The real
         // durations add up to 66, short of 74, but eight stale ones from the first chunk would
         // reach 74 and let the song load.
         return fixture::cut(s.bytes(), s.layout().note_length[0] + 2 + 66 * 4);
       },
       false, {}},
  };
  for (const SongCase& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::LoadedSong song(c.bytes());
    EXPECT_EQ(song.loaded(), c.loads);
    if (song.loaded()) {
      EXPECT_EQ(active_voices(song.scheduler()), c.active);
    }
  }
}

// Expected results for one tempo track. The position is that of the last event read, so three
// events give 203 + 2 * 6 = 215, while an empty track stays at 203.
struct TempoLayoutCase {
  const char* name;
  std::vector<fixture::Value> tempo;
  std::optional<int16_t> tempo_count;
  int32_t note_length_offset;  // voice 0's note track length field
  int16_t count;
  int32_t tempo_position;
  std::size_t tempo_room;
};

// An empty tempo track still takes the room of one event: voice 0's length field is at 203 + 6 +
// 15 = 224 with no events as well as with one. The empty counted tracks of a voice have no such
// gap, taking 17 bytes each with the skipped field. A negative count behaves like zero.
TEST(SongLoading, TempoTrackDecidesWhereVoiceZeroStarts) {
  const std::vector<TempoLayoutCase> cases = {
      {"no tempo events", {}, std::nullopt, 224, 0, 203, 0},
      {"negative tempo count", {}, int16_t{-3}, 224, 0, 203, 0},
      {"one tempo event", {{0, 1.0f}}, std::nullopt, 224, 1, 203, 1},
      {"three tempo events", {{0, 1.0f}, {4, 2.0f}, {8, 0.5f}}, std::nullopt, 236, 3, 215, 3},
  };
  for (const TempoLayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::Song s;
    s.tempo = c.tempo;
    s.tempo_count = c.tempo_count;
    s.voice(0).notes = {{60, 5}};
    s.voice(0).instruments = {{0, "PIANO1"}};
    fixture::LoadedSong song(s.bytes());
    ASSERT_TRUE(song.loaded());
    const VoiceCursor& v0 = song.voice(0);
    // Notes are read in chunks of 64 at four bytes each, and the position moves on by the full 256
    // bytes even though this track holds a single note.
    EXPECT_EQ(v0.notes.position(), c.note_length_offset + 2 + 256);
    EXPECT_EQ(v0.notes.track_length(), 5);
    EXPECT_EQ(v0.notes.entry(0).note(), 60);
    // length, one note, the skipped field, the instrument count
    EXPECT_EQ(v0.instrument.position(), c.note_length_offset + 2 + 4 + 15 + 2);
    EXPECT_EQ(v0.instrument.count(), 1);
    ASSERT_EQ(v0.instrument.buffer().size(), 1u);
    EXPECT_EQ(v0.instrument.buffer()[0].name(), "PIANO1");

    const CountedStream<tuneweld::ValueEvent>& tempo = song.scheduler().tracks().tempo;
    EXPECT_EQ(tempo.count(), c.count);
    EXPECT_EQ(tempo.position(), c.tempo_position);
    EXPECT_EQ(tempo.buffer().size(), c.tempo_room);
    EXPECT_EQ(tempo.index(), 0);
  }
}

TEST(SongLoading, NoteTrackEndsAtTheFirstNoteThatReachesItsLength) {
  // Length 100 with notes of 60: the second note reaches it, so the
  // instrument count follows the two notes.
  fixture::Song s;
  // The first note ends at 60, below 100, and the second at 120. The scan goes by durations, so
  // the length field need not equal their sum.
  s.voice(0).notes = {{60, 60}, {62, 60}};
  s.voice(0).length = 100;
  s.voice(0).instruments = {{30, "PIANO1"}};
  fixture::LoadedSong song(s.bytes());
  ASSERT_TRUE(song.loaded());
  const VoiceCursor& v0 = song.voice(0);
  EXPECT_EQ(v0.notes.track_length(), 100);
  // 224 length, 226 notes, 234 skipped field, 249 instrument count
  EXPECT_EQ(v0.instrument.position(), 251);
  EXPECT_EQ(v0.instrument.count(), 1);
  EXPECT_EQ(v0.instrument.buffer().at(0).time(), 30);
  EXPECT_EQ(v0.instrument.buffer().at(0).name(), "PIANO1");

  // The second note is played whole although it runs past the length.
  EXPECT_EQ(fixture::list_events(song.scheduler()).events,
            (std::vector<std::string>{
                "NoteOn v0 +0 @0 note 60 vel 0",
                "Instrument v0 +30 @30 PIANO1",
                "NoteOff v0 +30 @60 note 60 vel 0",
                "NoteOn v0 +0 @60 note 62 vel 0",
                "NoteOff v0 +60 @120 note 62 vel 0",
            }));
}

// Finding the end of 70 notes takes a second chunk, since one holds 64. Playback still has to
// begin at the first note, so the scan must not leave its second chunk in the cursor's buffer or
// move the cursor's position.
TEST(SongLoading, NoteScanOverASecondChunkLeavesTheCursorOnTheFirst) {
  fixture::Song s;
  // Each note number equals its place in the track, so the entries checked below show which chunk
  // the buffer holds. Note 65 in slot 0 would mean the second one.
  for (int16_t i = 1; i <= 70; ++i) s.voice(0).notes.push_back({i, 1});
  s.voice(0).instruments = {{3, "FLUTE"}};
  fixture::LoadedSong song(s.bytes());
  ASSERT_TRUE(song.loaded());
  const VoiceCursor& v0 = song.voice(0);
  EXPECT_EQ(v0.notes.track_length(), 70);
  EXPECT_EQ(v0.notes.index(), 0);
  EXPECT_EQ(v0.notes.time(), 0);
  // One chunk past the first note, not two: 226 + 256 = 482.
  EXPECT_EQ(v0.notes.position(), static_cast<int32_t>(s.layout().first_note(0) + 256));
  EXPECT_EQ(v0.notes.filled(), 64);
  EXPECT_EQ(v0.notes.entry(0).note(), 1);
  EXPECT_EQ(v0.notes.entry(63).note(), 64);
  // 226 + 280 after the notes, the skipped field, the count at 521
  EXPECT_EQ(v0.instrument.position(), 523);
  EXPECT_EQ(v0.instrument.count(), 1);
  EXPECT_EQ(v0.instrument.buffer().at(0).name(), "FLUTE");
}

// Both lengths put the instrument count in the same place, 226 + 15 = 241, since neither is
// followed by notes.
TEST(SongLoading, EmptyOrNegativeNoteLengthHoldsNoNotes) {
  struct Case {
    std::optional<int16_t> length;
    uint8_t active;
  };
  // A negative length is a valid empty track, and its voice counts as active.
  for (const Case& c : {Case{std::nullopt, 0}, Case{int16_t{-5}, 1}}) {
    SCOPED_TRACE(c.length.value_or(0));
    fixture::Song s;
    s.voice(0).length = c.length;
    s.voice(0).instruments = {{0, "PIANO1"}};
    fixture::LoadedSong song(s.bytes());
    ASSERT_TRUE(song.loaded());
    const VoiceCursor& v0 = song.voice(0);
    EXPECT_EQ(v0.notes.track_length(), c.length.value_or(0));
    // 224 length, 226 skipped field, 241 instrument count
    EXPECT_EQ(v0.instrument.position(), 243);
    EXPECT_EQ(v0.instrument.count(), 1);
    EXPECT_EQ(v0.instrument.buffer().at(0).name(), "PIANO1");
    // The flag depends on the length being nonzero, not on there being notes: 0 gives 0 and -5
    // gives 1.
    EXPECT_EQ(song.scheduler().tracks().voice_active[0], c.active);
  }
}

using fixture::Track;

// Expected state after loading a track with the given number of events. The position is (room - 1)
// times the event size, because the next chunk begins with the last event of this one: 12 value
// events of 6 bytes give 66, and 12 instrument events of 14 bytes give 154.
struct ChunkCase {
  Track track;
  int16_t events;
  std::size_t room;  // events the first chunk has room for
  int32_t position;  // where the next chunk starts, from the first event
};

// Checks a stream just after loading, whatever its event type. It relies on the events having
// times 1, 2, 3 and so on, so slot k must hold time k + 1, and a chunk read from a wrong offset
// shows up as a shifted time.
template <typename Event>
void expect_first_chunk(const CountedStream<Event>& stream, int32_t first_event, const ChunkCase& c) {
  EXPECT_EQ(stream.count(), c.events);
  EXPECT_EQ(stream.index(), 0);
  EXPECT_EQ(stream.buffer().size(), c.room);
  EXPECT_EQ(stream.position(), first_event + c.position);
  for (std::size_t k = 0; k < stream.buffer().size(); ++k) {
    EXPECT_EQ(stream.buffer()[k].time(), static_cast<int16_t>(k + 1)) << "slot " << k;
  }
}

// Counts on both sides of 12 show where the chunk stops growing: 11 events give room 11, while 12,
// 13 and 23 all give 12. The stream's count still reports the full number.
TEST(SongLoading, FirstChunkHoldsAtMostTwelveEventsAndEndsOnItsLast) {
  const std::vector<ChunkCase> cases = {
      {Track::Volume, 11, 11, 60},  {Track::Volume, 12, 12, 66},  {Track::Volume, 13, 12, 66},
      {Track::Volume, 20, 12, 66},  {Track::Volume, 23, 12, 66},  {Track::Pitch, 11, 11, 60},
      {Track::Pitch, 12, 12, 66},   {Track::Pitch, 13, 12, 66},   {Track::Pitch, 23, 12, 66},
      {Track::Tempo, 11, 11, 60},   {Track::Tempo, 12, 12, 66},   {Track::Tempo, 13, 12, 66},
      {Track::Tempo, 23, 12, 66},   {Track::Instrument, 5, 5, 56}, {Track::Instrument, 11, 11, 140},
      {Track::Instrument, 12, 12, 154}, {Track::Instrument, 13, 12, 154},
      {Track::Instrument, 23, 12, 154},
  };
  for (const ChunkCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "track " << static_cast<int>(c.track) << ", " << c.events
                                    << " events");
    fixture::Song s;
    s.voice(0).notes = {{60, 100}};
    // Times start at 1, as expect_first_chunk assumes, and stay within the single note of 100
    // ticks.
    for (int16_t i = 1; i <= c.events; ++i) s.add_event(c.track, 0, i);
    const fixture::SongLayout layout = s.layout();
    fixture::LoadedSong song(s.bytes());
    ASSERT_TRUE(song.loaded());
    const VoiceCursor& v0 = song.voice(0);
    switch (c.track) {
      case Track::Tempo:
        // The first tempo event is at 203 whatever the counts are. The other tracks lie behind
        // tracks of varying size, so their offsets come from the layout.
        expect_first_chunk(song.scheduler().tracks().tempo, 203, c);
        break;
      case Track::Instrument:
        expect_first_chunk(v0.instrument, static_cast<int32_t>(layout.instrument_count[0] + 2), c);
        break;
      case Track::Volume:
        expect_first_chunk(v0.volume, static_cast<int32_t>(layout.volume_count[0] + 2), c);
        break;
      case Track::Pitch:
        expect_first_chunk(v0.pitch, static_cast<int32_t>(layout.pitch_count[0] + 2), c);
        break;
    }
  }
}

TEST(SongLoading, FileEndingAtATrackBoundaryLeavesLaterVoicesInactive) {
  fixture::Song s;
  for (int v = 0; v < tuneweld::VOICE_COUNT; ++v) {
    s.voice(v).notes = {{static_cast<int16_t>(60 + v), 4}};
  }
  // This event lies behind the cut, so no instrument change may appear in the list below.
  s.voice(5).instruments = {{0, "PIANO1"}};
  // Ends the file right after voice 4's last track, before the skipped field that leads to voice
  // 5.
  const std::vector<uint8_t> bytes = fixture::cut(s.bytes(), s.layout().voice_end[4]);
  fixture::LoadedSong song(bytes);
  ASSERT_TRUE(song.loaded());
  EXPECT_EQ(active_voices(song.scheduler()), (std::vector<int>{0, 1, 2, 3, 4}));
  const fixture::EventList list = fixture::list_events(song.scheduler());
  // The list must come to an end with voices 0 to 4 alone; the inactive ones must not keep it
  // waiting. Events at the same time come in voice order, so one "+4" is followed by four "+0".
  EXPECT_TRUE(list.ended);
  EXPECT_EQ(list.events, (std::vector<std::string>{
                             "NoteOn v0 +0 @0 note 60 vel 0",
                             "NoteOn v1 +0 @0 note 61 vel 0",
                             "NoteOn v2 +0 @0 note 62 vel 0",
                             "NoteOn v3 +0 @0 note 63 vel 0",
                             "NoteOn v4 +0 @0 note 64 vel 0",
                             "NoteOff v0 +4 @4 note 60 vel 0",
                             "NoteOff v1 +0 @4 note 61 vel 0",
                             "NoteOff v2 +0 @4 note 62 vel 0",
                             "NoteOff v3 +0 @4 note 63 vel 0",
                             "NoteOff v4 +0 @4 note 64 vel 0",
                         }));
  // Voices missing after a track boundary are not a read failure, neither while loading nor after
  // the whole song has been played.
  EXPECT_FALSE(song.scheduler().read_failed());
}

TEST(SongLoading, LoadSetsTheStartingStateOfTheScheduler) {
  fixture::LoadedSong song(two_voice_song().bytes());
  ASSERT_TRUE(song.loaded());
  const tuneweld::Scheduler& scheduler = song.scheduler();
  EXPECT_EQ(scheduler.last_time(), 0);
  for (int v = 0; v < tuneweld::VOICE_COUNT; ++v) {
    // Times in a song start at 0, so -1 cannot be mistaken for a note ending at the very start.
    EXPECT_EQ(scheduler.note_off_time(v), -1) << v;
    // Voice 0 has a volume event of 1.0 at time 0, yet its volume is still 0 here: loading reads
    // the first events into the buffers but does not apply them.
    EXPECT_EQ(scheduler.current_volume(v), 0.0f) << v;
  }
  EXPECT_EQ(song.song().header.ticks_per_beat(), 48);
  EXPECT_FALSE(scheduler.read_failed());
}

// The read policy on its own: tracks that fit the memory keep the file's
// cache and leave the windows without a size; longer ones share the memory in
// proportion to their tracks, within the smallest and largest window, and the
// file drops its cache.
TEST(SongLoading, ReadPolicyGivesWindowsOnlyToTracksLongerThanTheMemory) {
  struct Case {
    const char* what;
    std::size_t memory;
    std::vector<std::size_t> tracks;
    std::vector<std::size_t> windows;  // empty: the cache is kept
  };
  const std::vector<Case> cases = {
      {"fits exactly", 1000, {400, 600}, {}},
      {"no tracks at all", 0, {0, 0}, {}},
      {"one byte over", 1000, {400, 601}, {512, 600}},
      {"in proportion", 20000, {15000, 5000, 5000}, {12000, 4000, 4000}},
      {"within the smallest and the largest window", tuneweld::WINDOW_MEMORY, {10000000, 1000, 0},
       {tuneweld::MAX_WINDOW, tuneweld::MIN_WINDOW, tuneweld::MIN_WINDOW}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes(16, 0);
    platform::File file = platform::File::in_memory(bytes);
    std::vector<platform::ReadWindow> windows(c.tracks.size());
    tuneweld::SongReadPolicy policy(c.memory);
    for (std::size_t i = 0; i < c.tracks.size(); ++i) policy.add_track(windows[i], c.tracks[i]);
    policy.carry_out(file);
    EXPECT_EQ(policy.own_windows(), !c.windows.empty());
    EXPECT_EQ(file.cache_dropped(), !c.windows.empty());
    for (std::size_t i = 0; i < windows.size(); ++i) {
      EXPECT_EQ(windows[i].capacity(), c.windows.empty() ? 0 : c.windows[i]) << "track " << i;
    }
  }
}

// The load measures every track as the policy needs it: two_voice_song's
// tracks hold 76 bytes (tempo 12, voice 0's notes 8, instruments 28, volumes
// and pitches 12 each, voice 1's note 4), so they fit 76 bytes of memory and
// not 75.
TEST(SongLoading, LoadHandsThePolicyEveryTrackByItsLength) {
  for (std::size_t memory : {std::size_t{76}, std::size_t{75}}) {
    SCOPED_TRACE(testing::Message() << memory << " bytes of memory");
    fixture::LoadedSong song(two_voice_song().bytes(), memory);
    ASSERT_TRUE(song.loaded());
    const bool own = memory < 76;
    EXPECT_EQ(song.song().handle.cache_dropped(), own);
    const std::size_t expected = own ? tuneweld::MIN_WINDOW : 0;
    EXPECT_EQ(song.scheduler().tracks().tempo.window().capacity(), expected);
    for (int v = 0; v < tuneweld::VOICE_COUNT; ++v) {
      SCOPED_TRACE(testing::Message() << "voice " << v);
      const VoiceCursor& voice = song.voice(v);
      EXPECT_EQ(voice.notes.window().capacity(), expected);
      EXPECT_EQ(voice.instrument.window().capacity(), expected);
      EXPECT_EQ(voice.volume.window().capacity(), expected);
      EXPECT_EQ(voice.pitch.window().capacity(), expected);
    }
  }
}

}  // namespace
