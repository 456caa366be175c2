// The scheduler over whole fixture songs: what it hands out, in which order,
// with which deltas and data; the track streams behind it, including chunks
// that cannot be read after the song has loaded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fixture/bank_builder.h"
#include "fixture/event_list.h"
#include "fixture/files.h"
#include "fixture/messages.h"
#include "fixture/midi_bytes.h"
#include "fixture/reference_scheduler.h"
#include "fixture/song_builder.h"
#include "common/volume.h"
#include "song/order_key.h"
#include "song/streams.h"

namespace {

using Events = std::vector<std::string>;

std::string format(const char* pattern, int a, int b = 0, int c = 0) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, a, b, c);
  return text;
}

struct SongCase {
  const char* name;
  std::function<fixture::Song()> song;
  Events expected;
};

void expect_events(const std::vector<SongCase>& cases) {
  for (const SongCase& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::LoadedSong song(c.song().bytes());
    ASSERT_TRUE(song.loaded());
    const fixture::EventList list = fixture::list_events(song.scheduler());
    EXPECT_TRUE(list.ended);
    EXPECT_EQ(list.events, c.expected);
    EXPECT_FALSE(song.scheduler().read_failed());
  }
}

// Every kind of event at tick t on several voices: an instrument change on
// voice 9, notes ending on voices 0 and 7, a volume change on voice 5 (whose
// note goes on), pitch and tempo on voice 0, notes starting on voices 0 and 2.
fixture::Song all_kinds_at(int16_t t) {
  fixture::Song s;
  const int16_t lead = static_cast<int16_t>(t - 4);
  s.tempo = {{t, 2.0f}};
  s.voice(0).notes = {{0, lead}, {60, 4}, {62, 4}};
  s.voice(0).pitches = {{t, 1.5f}};
  s.voice(2).notes = {{0, t}, {64, 4}};
  s.voice(5).notes = {{0, lead}, {65, 8}};
  s.voice(5).volumes = {{t, 0.5f}};
  s.voice(7).notes = {{0, lead}, {67, 4}};
  s.voice(9).notes = {{0, lead}, {69, 8}};
  s.voice(9).instruments = {{t, "PIANO1"}};
  return s;
}

Events all_kinds_expected(int t) {
  return {
      format("NoteOn v0 +%d @%d note 60 vel 0", t - 4, t - 4),
      format("NoteOn v5 +0 @%d note 65 vel 0", t - 4),
      format("NoteOn v7 +0 @%d note 67 vel 0", t - 4),
      format("NoteOn v9 +0 @%d note 69 vel 0", t - 4),
      format("Instrument v9 +4 @%d PIANO1", t),
      format("NoteOff v0 +0 @%d note 60 vel 0", t),
      format("NoteOff v7 +0 @%d note 67 vel 0", t),
      format("Volume v5 +0 @%d 0.5", t),
      format("Pitch v0 +0 @%d 1.5", t),
      format("Tempo v0 +0 @%d 2", t),
      format("NoteOn v0 +0 @%d note 62 vel 0", t),
      format("NoteOn v2 +0 @%d note 64 vel 0", t),
      format("NoteOff v0 +4 @%d note 62 vel 0", t + 4),
      format("NoteOff v2 +0 @%d note 64 vel 0", t + 4),
      format("NoteOff v5 +0 @%d note 65 vel 0", t + 4),
      format("NoteOff v9 +0 @%d note 69 vel 0", t + 4),
  };
}

TEST(Scheduler, EventsOfOneTickComeInKindOrderThenVoiceOrder) {
  expect_events({
      {"at tick 4", [] { return all_kinds_at(4); }, all_kinds_expected(4)},
      {"at tick 1000", [] { return all_kinds_at(1000); }, all_kinds_expected(1000)},
      {"at tick 32000", [] { return all_kinds_at(32000); }, all_kinds_expected(32000)},
      {"at tick 0",
       [] {
         fixture::Song s;
         s.tempo = {{0, 2.0f}};
         s.voice(0).notes = {{60, 4}};
         s.voice(0).pitches = {{0, 1.0f}};
         s.voice(2).notes = {{64, 4}};
         s.voice(9).notes = {{69, 4}};
         s.voice(9).instruments = {{0, "FLUTE"}};
         return s;
       },
       {
           "Instrument v9 +0 @0 FLUTE",
           "Pitch v0 +0 @0 1",
           "Tempo v0 +0 @0 2",
           "NoteOn v0 +0 @0 note 60 vel 0",
           "NoteOn v2 +0 @0 note 64 vel 0",
           "NoteOn v9 +0 @0 note 69 vel 0",
           "NoteOff v0 +4 @4 note 60 vel 0",
           "NoteOff v2 +0 @4 note 64 vel 0",
           "NoteOff v9 +0 @4 note 69 vel 0",
       }},
  });
}

TEST(Scheduler, NoteEndsComeFromDurations) {
  expect_events({
      {"a note of duration 0 ends at once, before the tick's next note starts",
       [] {
         fixture::Song s;
         s.voice(0).notes = {{60, 0}, {62, 4}};
         s.voice(1).notes = {{64, 4}};
         return s;
       },
       {
           "NoteOn v0 +0 @0 note 60 vel 0",
           "NoteOff v0 +0 @0 note 60 vel 0",
           "NoteOn v0 +0 @0 note 62 vel 0",
           "NoteOn v1 +0 @0 note 64 vel 0",
           "NoteOff v0 +4 @4 note 62 vel 0",
           "NoteOff v1 +0 @4 note 64 vel 0",
       }},
      {"a higher voice's note-off comes before a lower voice's note-on",
       [] {
         fixture::Song s;
         s.voice(2).notes = {{0, 4}, {64, 4}};
         s.voice(7).notes = {{67, 4}};
         return s;
       },
       {
           "NoteOn v7 +0 @0 note 67 vel 0",
           "NoteOff v7 +4 @4 note 67 vel 0",
           "NoteOn v2 +0 @4 note 64 vel 0",
           "NoteOff v2 +4 @8 note 64 vel 0",
       }},
      {"the note-off of one voice carries its own note after another voice's note-on",
       [] {
         fixture::Song s;
         s.voice(0).volumes = {{0, 1.0f}};
         s.voice(0).notes = {{60, 6}};
         s.voice(1).volumes = {{0, 0.5f}};
         s.voice(1).notes = {{0, 2}, {72, 2}};
         return s;
       },
       {
           "NoteOn v0 +0 @0 note 60 vel 127",
           "NoteOn v1 +2 @2 note 72 vel 63",
           "NoteOff v1 +2 @4 note 72 vel 63",
           "NoteOff v0 +2 @6 note 60 vel 127",
       }},
  });
}

TEST(Scheduler, VolumeAtANoteStartBecomesTheNotesVelocity) {
  expect_events({
      {"one volume per note start",
       [] {
         fixture::Song s;
         s.voice(0).notes = {{60, 4}, {62, 4}};
         s.voice(0).volumes = {{0, 0.75f}, {4, 1.0f}};
         return s;
       },
       {
           "NoteOn v0 +0 @0 note 60 vel 95",
           "NoteOff v0 +4 @4 note 60 vel 95",
           "NoteOn v0 +0 @4 note 62 vel 127",
           "NoteOff v0 +4 @8 note 62 vel 127",
       }},
      {"a volume while a note sounds is an event, and sets the next note",
       [] {
         fixture::Song s;
         s.voice(0).notes = {{60, 8}, {62, 4}};
         s.voice(0).volumes = {{4, 0.5f}};
         return s;
       },
       {
           "NoteOn v0 +0 @0 note 60 vel 0",
           "Volume v0 +4 @4 0.5",
           "NoteOff v0 +4 @8 note 60 vel 0",
           "NoteOn v0 +0 @8 note 62 vel 63",
           "NoteOff v0 +4 @12 note 62 vel 63",
       }},
      // Voice 0 is silent at tick 4 (a rest before), so its volume wins its
      // own query at once.
      {"two volumes at a note start, nothing else at that tick",
       [] {
         fixture::Song s;
         s.voice(0).notes = {{0, 4}, {62, 4}};
         s.voice(0).volumes = {{4, 0.5f}, {4, 1.0f}};
         return s;
       },
       {
           "NoteOn v0 +4 @4 note 62 vel 63",
           "Volume v0 +0 @4 1",
           "NoteOff v0 +4 @8 note 62 vel 63",
       }},
      // The query made while voice 1's instrument change is handed out takes
      // the first volume; the next query takes the second.
      {"two volumes at a note start, another voice's instrument at that tick",
       [] {
         fixture::Song s;
         s.voice(0).notes = {{0, 4}, {62, 4}};
         s.voice(0).volumes = {{4, 0.5f}, {4, 1.0f}};
         s.voice(1).notes = {{0, 4}, {64, 4}};
         s.voice(1).instruments = {{4, "PIANO1"}};
         return s;
       },
       {
           "Instrument v1 +4 @4 PIANO1",
           "NoteOn v0 +0 @4 note 62 vel 127",
           "NoteOn v1 +0 @4 note 64 vel 0",
           "NoteOff v0 +4 @8 note 62 vel 127",
           "NoteOff v1 +0 @8 note 64 vel 0",
       }},
      {"the absorbing voice answers its note-on before its own pitch and tempo",
       [] {
         fixture::Song s;
         s.tempo = {{4, 2.0f}};
         s.voice(0).notes = {{0, 4}, {62, 4}};
         s.voice(0).volumes = {{4, 1.0f}};
         s.voice(0).pitches = {{4, 1.5f}};
         return s;
       },
       {
           "NoteOn v0 +4 @4 note 62 vel 127",
           "Pitch v0 +0 @4 1.5",
           "Tempo v0 +0 @4 2",
           "NoteOff v0 +4 @8 note 62 vel 127",
       }},
      {"a voice that does not absorb keeps its pitch before its note-on",
       [] {
         fixture::Song s;
         s.voice(0).notes = {{0, 4}, {62, 4}};
         s.voice(0).volumes = {{2, 1.0f}};
         s.voice(0).pitches = {{4, 1.5f}};
         return s;
       },
       {
           "Volume v0 +2 @2 1",
           "Pitch v0 +2 @4 1.5",
           "NoteOn v0 +0 @4 note 62 vel 127",
           "NoteOff v0 +4 @8 note 62 vel 127",
       }},
  });
}

// The event carries its voice's volume as it is handed out, though the
// scheduler has asked the voice for its next answer already: a note handed
// out before the voice's next volume change keeps the volume it started at.
TEST(Scheduler, EventCarriesItsVoicesVolumeAsHandedOut) {
  fixture::Song s;
  s.voice(0).notes = {{60, 4}, {62, 4}, {64, 4}};
  s.voice(0).volumes = {{2, 0.5f}, {4, 0.25f}};
  s.voice(1).notes = {{67, 12}};
  fixture::LoadedSong song(s.bytes());
  ASSERT_TRUE(song.loaded());
  const struct {
    tuneweld::EventKind kind;
    int16_t voice;
    float volume;
    bool volume_changed;
  } expected[] = {
      {tuneweld::EventKind::NoteOn, 0, 0.0f, false},    // the voice's next answer is the volume at 2
      {tuneweld::EventKind::NoteOn, 1, 0.0f, false},
      {tuneweld::EventKind::Volume, 0, 0.5f, true},     // handed out at 2
      {tuneweld::EventKind::NoteOff, 0, 0.5f, true},    // the volume at 4 is the next note's
      {tuneweld::EventKind::NoteOn, 0, 0.25f, true},    // folded into the note at 4
      {tuneweld::EventKind::NoteOff, 0, 0.25f, true},
      {tuneweld::EventKind::NoteOn, 0, 0.25f, true},
      {tuneweld::EventKind::NoteOff, 0, 0.25f, true},
      {tuneweld::EventKind::NoteOff, 1, 0.0f, false},
  };
  tuneweld::ScheduledEvent event;
  for (const auto& e : expected) {
    ASSERT_EQ(song.scheduler().next_event(event), e.kind);
    EXPECT_EQ(event.voice, e.voice);
    EXPECT_EQ(event.volume, e.volume) << static_cast<int>(e.kind) << " of voice " << e.voice;
    EXPECT_EQ(event.volume_changed, e.volume_changed) << static_cast<int>(e.kind) << " of voice " << e.voice;
  }
  EXPECT_EQ(song.scheduler().next_event(event), tuneweld::EventKind::End);
}

TEST(Scheduler, RestsMakeNoEvents) {
  expect_events({
      {"a run of rests before a note, and rests after it",
       [] {
         fixture::Song s;
         s.voice(0).notes = {{0, 2}, {0, 0}, {0, 3}, {60, 4}, {0, 1}, {0, 1}};
         s.voice(0).pitches = {{12, 1.0f}};
         return s;
       },
       {
           "NoteOn v0 +5 @5 note 60 vel 0",
           "NoteOff v0 +4 @9 note 60 vel 0",
           "Pitch v0 +3 @12 1",
       }},
      {"a voice of rests only still hands out its other events",
       [] {
         fixture::Song s;
         s.voice(1).notes = {{0, 4}, {0, 4}};
         s.voice(1).instruments = {{2, "PIANO1"}};
         s.voice(1).pitches = {{9, 1.5f}};
         return s;
       },
       {
           "Instrument v1 +2 @2 PIANO1",
           "Pitch v1 +7 @9 1.5",
       }},
      {"a volume at a rest is no event and sets the next note",
       [] {
         fixture::Song s;
         s.voice(0).notes = {{60, 4}, {0, 4}, {62, 4}};
         s.voice(0).volumes = {{4, 0.5f}};
         return s;
       },
       {
           "NoteOn v0 +0 @0 note 60 vel 0",
           "NoteOff v0 +4 @4 note 60 vel 0",
           "NoteOn v0 +4 @8 note 62 vel 63",
           "NoteOff v0 +4 @12 note 62 vel 63",
       }},
  });
}

TEST(Scheduler, InactiveVoicesAndOutOfOrderTracks) {
  expect_events({
      {"a voice without notes hands out nothing of its own; voice 0 without notes still hands out the tempo",
       [] {
         fixture::Song s;
         s.tempo = {{0, 2.0f}, {2, 1.0f}};
         s.voice(0).instruments = {{0, "PIANO1"}};
         s.voice(0).volumes = {{1, 0.5f}};
         s.voice(0).pitches = {{1, 1.0f}};
         s.voice(1).notes = {{64, 4}};
         s.voice(3).instruments = {{1, "FLUTE"}};
         s.voice(3).volumes = {{1, 1.0f}};
         s.voice(3).pitches = {{1, 1.0f}};
         return s;
       },
       {
           "Tempo v0 +0 @0 2",
           "NoteOn v1 +0 @0 note 64 vel 0",
           "Tempo v0 +2 @2 1",
           "NoteOff v1 +2 @4 note 64 vel 0",
       }},
      {"no active voice: the tempo changes and then the end",
       [] {
         fixture::Song s;
         s.tempo = {{0, 2.0f}, {6, 1.0f}};
         s.voice(4).volumes = {{0, 1.0f}};
         return s;
       },
       {
           "Tempo v0 +0 @0 2",
           "Tempo v0 +6 @6 1",
       }},
      {"no active voice and no tempo change: the song ends at once",
       [] {
         fixture::Song s;
         s.voice(0).pitches = {{0, 1.0f}};
         s.voice(4).volumes = {{0, 1.0f}};
         return s;
       },
       {}},
      {"a negative note length makes an active voice without notes",
       [] {
         fixture::Song s;
         s.tempo = {{3, 2.0f}};
         s.voice(0).length = -1;
         s.voice(0).instruments = {{2, "PIANO1"}};
         return s;
       },
       {
           "Instrument v0 +2 @2 PIANO1",
           "Tempo v0 +1 @3 2",
       }},
      {"a note track whose time a rest made negative ends there, even at a later rest",
       [] {
         fixture::Song s;
         s.voice(0).notes = {{0, -5}, {0, 10}, {60, 10}};
         s.voice(1).notes = {{64, 20}};
         return s;
       },
       {
           "NoteOn v1 +0 @0 note 64 vel 0",
           "NoteOff v1 +20 @20 note 64 vel 0",
       }},
      {"an event at a negative time is never handed out and holds back its track",
       [] {
         fixture::Song s;
         s.voice(2).notes = {{64, 8}};
         s.voice(2).pitches = {{-3, 1.0f}, {4, 1.5f}};
         return s;
       },
       {
           "NoteOn v2 +0 @0 note 64 vel 0",
           "NoteOff v2 +8 @8 note 64 vel 0",
       }},
      {"an event earlier than the last one ends the song there",
       [] {
         fixture::Song s;
         s.voice(0).notes = {{60, 8}};
         s.voice(0).pitches = {{4, 1.0f}, {2, 1.5f}, {6, 1.0f}};
         return s;
       },
       {
           "NoteOn v0 +0 @0 note 60 vel 0",
           "Pitch v0 +4 @4 1",
       }},
  });
}

// The same song with voice 0's tracks replaced by a single rest of length 1
// at tick 0: voice 0 is then active, offers nothing of its own, and its rest
// makes no event.
fixture::Song with_resting_voice_0(fixture::Song s) {
  s.voice(0) = fixture::Voice{};
  s.voice(0).notes = {{0, 1}};
  return s;
}

struct EmptyVoice0Case {
  const char* name;
  std::function<fixture::Song()> song;  // voice 0's note track is empty
  int tempo_events;                     // Tempo events handed out
};

TEST(Scheduler, EmptyVoice0KeepsTheSongsTempoChanges) {
  // The tempo track is the song's: a voice 0 without notes still offers its
  // tempo events, and the song converts exactly as when voice 0 holds only a
  // rest, whose other tracks the empty voice 0 never shows.
  const std::vector<EmptyVoice0Case> cases = {
      {"tempo at tick 0",
       [] {
         fixture::Song s;
         s.tempo = {{0, 1.5f}};
         s.voice(1).notes = {{60, 8}};
         return s;
       },
       1},
      {"tempo at later ticks; voice 0's own changes stay unseen",
       [] {
         fixture::Song s;
         s.tempo = {{4, 1.25f}, {12, 0.5f}};
         s.voice(0).instruments = {{0, "PIANO1"}};
         s.voice(0).volumes = {{0, 1.0f}, {4, 0.5f}};
         s.voice(0).pitches = {{2, 1.5f}};
         s.voice(1).notes = {{60, 6}, {62, 10}};
         s.voice(1).volumes = {{0, 1.0f}};
         s.voice(2).notes = {{0, 3}, {64, 5}};
         return s;
       },
       2},
      {"tempo at the tick of every other kind, an absorbed volume included",
       [] {
         fixture::Song s;
         s.tempo = {{4, 2.0f}};
         s.voice(1).notes = {{60, 4}, {62, 4}};
         s.voice(1).instruments = {{4, "PIANO1"}};
         s.voice(1).pitches = {{4, 1.5f}};
         s.voice(2).notes = {{0, 4}, {64, 4}};
         s.voice(2).volumes = {{4, 1.0f}};
         s.voice(2).pitches = {{4, 0.5f}};
         s.voice(3).notes = {{65, 8}};
         s.voice(3).volumes = {{4, 0.5f}};
         return s;
       },
       1},
      {"tempo after the other voices' last notes",
       [] {
         fixture::Song s;
         s.tempo = {{0, 1.0f}, {30, 2.0f}, {31, 0.5f}};
         s.voice(1).notes = {{60, 8}};
         return s;
       },
       3},
      {"a tempo track out of time order ends the song at its earlier event",
       [] {
         fixture::Song s;
         s.tempo = {{0, 1.0f}, {8, 2.0f}, {4, 0.5f}, {12, 1.0f}};
         s.voice(1).notes = {{60, 6}, {62, 10}};
         return s;
       },
       2},
      {"a tempo track of more than one chunk",
       [] {
         fixture::Song s;
         for (int16_t i = 0; i < 14; ++i) s.tempo.push_back({static_cast<int16_t>(2 * i), 1.0f + i / 8.0f});
         s.voice(3).notes = {{60, 20}};
         return s;
       },
       14},
      {"a tempo change at a negative tick holds back its track",
       [] {
         fixture::Song s;
         s.tempo = {{-2, 1.0f}, {3, 2.0f}};
         s.voice(1).notes = {{60, 8}};
         return s;
       },
       0},
      {"nine-voice mode: the tempo keeps its place among dropped voices' events",
       [] {
         fixture::Song s;
         s.sound_mode = 1;
         s.tempo = {{6, 2.0f}};
         s.voice(9).notes = {{60, 4}, {62, 4}};
         s.voice(2).notes = {{0, 10}, {64, 2}};
         return s;
       },
       1},
      {"no tempo change",
       [] {
         fixture::Song s;
         s.voice(0).pitches = {{0, 1.5f}};
         s.voice(1).notes = {{60, 8}};
         return s;
       },
       0},
      {"no active voice",
       [] {
         fixture::Song s;
         s.tempo = {{0, 2.0f}, {10, 1.0f}};
         s.voice(0).volumes = {{0, 1.0f}};
         s.voice(5).instruments = {{2, "PIANO1"}};
         return s;
       },
       2},
      {"no active voice and no tempo change",
       [] {
         fixture::Song s;
         s.voice(5).pitches = {{2, 1.5f}};
         return s;
       },
       0},
  };
  fixture::Bank bank;
  bank.instruments = {{"PIANO1", fixture::parameters(3)}};

  for (const EmptyVoice0Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fixture::Song song = c.song();
    ASSERT_TRUE(song.voices[0].notes.empty() && !song.voices[0].length.has_value());

    fixture::LoadedSong loaded(song.bytes());
    ASSERT_TRUE(loaded.loaded());
    const fixture::EventList list = fixture::list_events(loaded.scheduler());
    EXPECT_TRUE(list.ended);
    const auto tempo_events = std::count_if(list.events.begin(), list.events.end(),
                                            [](const std::string& e) { return e.rfind("Tempo ", 0) == 0; });
    EXPECT_EQ(tempo_events, c.tempo_events);

    const fixture::Song twin = with_resting_voice_0(song);
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"/P"}}) {
      SCOPED_TRACE(options.empty() ? "plain" : "/P");
      const fixture::Converted empty = fixture::convert(song, bank, options);
      const fixture::Converted resting = fixture::convert(twin, bank, options);
      EXPECT_EQ(empty.run.status, 0) << empty.run.output;
      EXPECT_EQ(empty.run.status, resting.run.status);
      EXPECT_EQ(empty.run.output, resting.run.output);
      EXPECT_EQ(empty.files, resting.files);
      EXPECT_FALSE(empty.output.empty());
      EXPECT_EQ(empty.output, resting.output);
    }
  }
}

// A tempo meta event: FF 51 03 and the microseconds per quarter note,
// big-endian.
fixture::Bytes tempo_event(uint32_t delta, uint32_t microseconds) {
  fixture::Bytes bytes = fixture::var_len(delta);
  const fixture::Bytes body = {0xFF, 0x51, 0x03, static_cast<uint8_t>(microseconds >> 16),
                               static_cast<uint8_t>(microseconds >> 8), static_cast<uint8_t>(microseconds)};
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

TEST(Scheduler, SongWithNotesOnlyOnVoice1WritesItsTempoChanges) {
  // Basic tempo 90, doubled at tick 8 (70 output ticks at 48 song ticks a
  // beat); the notes are on voice 1 only.
  fixture::Song s;
  s.basic_tempo = 90.0f;
  s.tempo = {{0, 1.0f}, {8, 2.0f}};
  s.voice(1).notes = {{60, 16}};
  const fixture::Converted c = fixture::convert(s, fixture::Bank{});
  ASSERT_EQ(c.run.status, 0) << c.run.output;
  EXPECT_EQ(c.output, fixture::midi_file(fixture::concat({
                          fixture::mode_record(1),
                          fixture::range_record(1),
                          tempo_event(0, 666666),
                          fixture::note_on(0, 1, 60, 0),
                          tempo_event(70, 333333),
                          fixture::note_off(70, 1, 60, 0),
                          fixture::end_of_track(),
                      })));
}

using fixture::Track;
using fixture::track_name;

// "I1", "I2", ...: built by appending, which keeps g++ 12 from a false
// warning about an overlapping copy.
std::string instrument_name(int i) {
  std::string name = "I";
  name += std::to_string(i);
  return name;
}

// Voice 0 sounds one note over ticks 0 to 100 and has `events` events on
// `track`, event i at tick i with value i (instrument name "I<i>").
fixture::Song counted_track_song(Track track, int16_t events) {
  fixture::Song s;
  s.voice(0).notes = {{60, 100}};
  for (int16_t i = 1; i <= events; ++i) s.add_event(track, 0, i, static_cast<float>(i), instrument_name(i));
  return s;
}

std::string counted_event(Track track, int i) {
  std::string data = track == Track::Instrument ? instrument_name(i) : std::to_string(i);
  return std::string(track_name(track)) + format(" v0 +1 @%d ", i) + data;
}

TEST(Scheduler, CountedTracksAreHandedOutWholeAndInOrderAcrossChunks) {
  for (Track track : {Track::Tempo, Track::Instrument, Track::Volume, Track::Pitch}) {
    for (int16_t count : {11, 12, 13, 23, 24, 35}) {
      SCOPED_TRACE(testing::Message() << track_name(track) << " track of " << count);
      Events expected = {"NoteOn v0 +0 @0 note 60 vel 0"};
      for (int i = 1; i <= count; ++i) expected.push_back(counted_event(track, i));
      expected.push_back(format("NoteOff v0 +%d @100 note 60 vel 0", 100 - count));

      fixture::LoadedSong song(counted_track_song(track, count).bytes());
      ASSERT_TRUE(song.loaded());
      const fixture::EventList list = fixture::list_events(song.scheduler());
      EXPECT_TRUE(list.ended);
      EXPECT_EQ(list.events, expected);
      EXPECT_FALSE(song.scheduler().read_failed());
    }
  }
}

TEST(Scheduler, CountedStreamReloadsOnlyWhenItsIndexPassesSlotTen) {
  // 23 volume events: chunks hold events 1-12, 12-23 and 23.
  struct Step {
    int takes;         // takes so far
    int16_t index;     // slot of the pending event
    int16_t count;     // events not yet taken
    int16_t pending;   // tick of the pending event
  };
  const std::vector<Step> steps = {
      {0, 0, 23, 1},    {10, 10, 13, 11}, {11, 11, 12, 12}, {12, 1, 11, 13},
      {21, 10, 2, 22},  {22, 11, 1, 23},  {23, 1, 0, -1},
  };
  fixture::LoadedTracks song(counted_track_song(Track::Volume, 23).bytes());
  ASSERT_TRUE(song.loaded());
  tuneweld::CountedStream<tuneweld::ValueEvent>& volume = song.voice(0).volume;
  bool read_failed = false;
  int taken = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.takes << " takes");
    for (; taken < step.takes; ++taken) {
      const tuneweld::ValueEvent* e = volume.take(song.file(), read_failed);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->time(), taken + 1);
    }
    EXPECT_EQ(volume.index(), step.index);
    EXPECT_EQ(volume.count(), step.count);
    const tuneweld::ValueEvent* pending = volume.pending();
    EXPECT_EQ(pending == nullptr ? -1 : pending->time(), step.pending);
  }
  EXPECT_FALSE(read_failed);
}

// Voice 0 plays `notes` notes of one tick each, numbered 1, 2, 3, ...
Events one_tick_notes_expected(int notes) {
  Events expected = {"NoteOn v0 +0 @0 note 1 vel 0"};
  for (int i = 2; i <= notes; ++i) {
    expected.push_back(format("NoteOff v0 +1 @%d note %d vel 0", i - 1, i - 1));
    expected.push_back(format("NoteOn v0 +0 @%d note %d vel 0", i - 1, i));
  }
  expected.push_back(format("NoteOff v0 +1 @%d note %d vel 0", notes, notes));
  return expected;
}

fixture::Song one_tick_notes(int notes) {
  fixture::Song s;
  for (int16_t i = 1; i <= notes; ++i) s.voice(0).notes.push_back({i, 1});
  return s;
}

TEST(Scheduler, NoteTracksAreHandedOutWholeAndInOrderAcrossChunks) {
  for (int notes : {63, 64, 65, 128, 129}) {
    SCOPED_TRACE(testing::Message() << notes << " notes");
    fixture::LoadedSong song(one_tick_notes(notes).bytes());
    ASSERT_TRUE(song.loaded());
    const fixture::EventList list = fixture::list_events(song.scheduler());
    EXPECT_TRUE(list.ended);
    EXPECT_EQ(list.events, one_tick_notes_expected(notes));
    EXPECT_FALSE(song.scheduler().read_failed());
  }
}

TEST(Scheduler, NoteTrackOfSixtyFiveHasItsLastNoteInTheSecondChunk) {
  fixture::LoadedTracks song(one_tick_notes(65).bytes());
  ASSERT_TRUE(song.loaded());
  tuneweld::NoteStream& notes = song.voice(0).notes;
  tuneweld::NoteEvent taken;
  bool read_failed = false;
  for (int i = 1; i <= 64; ++i) ASSERT_TRUE(notes.take(song.file(), taken, read_failed)) << i;
  EXPECT_FALSE(read_failed);
  EXPECT_EQ(taken.note(), 64);
  EXPECT_EQ(notes.index(), 0);
  EXPECT_EQ(notes.time(), 64);
  EXPECT_EQ(notes.position(), static_cast<int32_t>(one_tick_notes(65).layout().first_note(0) + 512));
  const tuneweld::NoteEvent* pending = notes.pending();
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(pending->note(), 65);
}

// A song whose tracks are longer than the file's block cache: once it has
// loaded, the file drops its cache and each stream reads through a window of
// its own, and the streams must still hand out every event, in order, and
// fail where the file ends as they fail through the cache.
TEST(Scheduler, SongLongerThanTheCacheIsReadThroughAWindowPerStream) {
  // 24 000 pitch changes of 6 bytes on voice 0, change i at tick i with
  // value i, under one note; whole, and cut short after change 20 000.
  constexpr int16_t CHANGES = 24000;
  fixture::Song pitches;
  pitches.voice(0).notes = {{60, CHANGES + 1}};
  for (int16_t i = 1; i <= CHANGES; ++i) pitches.add_event(Track::Pitch, 0, i, static_cast<float>(i), "");
  const std::size_t first = pitches.layout().first_event(Track::Pitch, 0);
  for (int cut : {0, 20000}) {
    SCOPED_TRACE(testing::Message() << "cut after " << cut);
    fixture::LoadedSong song(cut == 0 ? pitches.bytes() : fixture::cut(pitches.bytes(), first + 6 * cut));
    ASSERT_TRUE(song.loaded());
    EXPECT_TRUE(song.song().handle.cache_dropped());
    // Chunks hold changes 1-12, 12-23, ...: the first that the file cannot
    // hold whole ends the track at its first change, handed out without data.
    const int whole = cut == 0 ? CHANGES : 11 * ((cut - 12) / 11 + 1);
    Events expected = {"NoteOn v0 +0 @0 note 60 vel 0"};
    for (int i = 1; i <= whole; ++i) expected.push_back(counted_event(Track::Pitch, i));
    int at = whole;
    if (cut != 0) expected.push_back(format("Pitch v0 +1 @%d no data", ++at));
    expected.push_back(format("NoteOff v0 +%d @%d note 60 vel 0", CHANGES + 1 - at, CHANGES + 1));
    const fixture::EventList list = fixture::list_events(song.scheduler());
    EXPECT_TRUE(list.ended);
    EXPECT_EQ(list.events, expected);
    EXPECT_EQ(song.scheduler().read_failed(), cut != 0);
  }

  // 30 000 one-tick notes on voice 0 beside 5 000 pitch changes on voice 1,
  // at ticks where voice 0's note-offs come before them and its note-ons
  // after, so voice 0's events read as they do alone.
  constexpr int NOTES = 30000;
  fixture::Song notes = one_tick_notes(NOTES);
  notes.voice(1).notes = {{0, NOTES}};
  for (int16_t i = 1; i <= 5000; ++i) notes.add_event(Track::Pitch, 1, i, static_cast<float>(i), "");
  fixture::LoadedSong song(notes.bytes());
  ASSERT_TRUE(song.loaded());
  EXPECT_TRUE(song.song().handle.cache_dropped());
  const fixture::EventList list = fixture::list_events(song.scheduler());
  EXPECT_TRUE(list.ended);
  EXPECT_FALSE(song.scheduler().read_failed());
  Events voice0;
  Events voice1;
  for (const std::string& e : list.events) (e.find(" v0 ") != std::string::npos ? voice0 : voice1).push_back(e);
  EXPECT_EQ(voice0, one_tick_notes_expected(NOTES));
  ASSERT_EQ(voice1.size(), 5000u);
  for (int i = 1; i <= 5000; ++i) ASSERT_EQ(voice1[static_cast<std::size_t>(i - 1)], format("Pitch v1 +0 @%d %d", i, i));
}

TEST(Scheduler, VelocityIsVolumeTimes127TruncatedWithinMidiRange) {
  struct Case {
    float volume;
    int16_t velocity;
  };
  const std::vector<Case> cases = {
      {1.0f, 127}, {0.75f, 95}, {0.5f, 63}, {0.0f, 0},   {0.999f, 126},
      {0.01f, 1},  {1.5f, 127}, {-0.5f, 0}, {NAN, 0},    {1e30f, 127},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tuneweld::volume_level(c.volume), c.velocity) << c.volume;
  }
}

// Song cut short inside a later chunk of one track: the load reads only the
// first chunk, so the song loads, and the take that needs the next chunk
// finds the file too short.
TEST(Scheduler, ChunkCutShortAfterLoadingEndsItsStreamAndMarksTheReadFailed) {
  const int16_t events = 20;
  // The file ends after event 15; the second chunk needs events 12 to 20.
  for (Track track : {Track::Instrument, Track::Volume, Track::Pitch}) {
    SCOPED_TRACE(track_name(track));
    const fixture::Song s = counted_track_song(track, events);
    const fixture::SongLayout layout = s.layout();
    const std::size_t first = layout.first_event(track, 0);
    const std::size_t size = fixture::event_size(track);
    fixture::LoadedSong song(fixture::cut(s.bytes(), first + 15 * size));
    ASSERT_TRUE(song.loaded());

    Events expected = {"NoteOn v0 +0 @0 note 60 vel 0"};
    for (int i = 1; i <= 11; ++i) expected.push_back(counted_event(track, i));
    expected.push_back(std::string(track_name(track)) + " v0 +1 @12 no data");
    expected.push_back("NoteOff v0 +88 @100 note 60 vel 0");

    const fixture::EventList list = fixture::list_events(song.scheduler());
    EXPECT_TRUE(list.ended);
    EXPECT_EQ(list.events, expected);
    EXPECT_TRUE(song.scheduler().read_failed());
  }
}

// A song on disk whose reads start failing after it has loaded: the loaded
// song is handed a fresh File over its folder, which cannot be read. Being
// fresh, that File holds none of the blocks read while loading, so every
// read goes to the back end and fails there.
class FailingReads {
 public:
  explicit FailingReads(const std::vector<uint8_t>& bytes) {
    dir_.write("SONG.ROL", bytes);
    descriptor_ = ::open(dir_.at("SONG.ROL").c_str(), O_RDONLY);
  }
  // The open song, handed over once to the LoadedSong that reads it.
  platform::File take_file() const { return platform::File::adopt(descriptor_); }
  platform::File unreadable_file() const {
    return platform::File::adopt(::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY));
  }

 private:
  fixture::TempDir dir_;
  int descriptor_ = -1;
};

TEST(Scheduler, ReadErrorAfterLoadingEndsTheStreamThatNeedsAChunk) {
  struct Case {
    const char* name;
    std::function<fixture::Song()> song;
    Events expected;
  };
  // Note 63 still ends; note 64 is handed out without data and never ends.
  Events notes_expected = one_tick_notes_expected(63);
  notes_expected.push_back("NoteOn v0 +0 @63 no data");
  Events tempo_expected = {"NoteOn v0 +0 @0 note 60 vel 0"};
  for (int i = 1; i <= 11; ++i) tempo_expected.push_back(counted_event(Track::Tempo, i));
  tempo_expected.push_back("Tempo v0 +1 @12 no data");
  tempo_expected.push_back("NoteOff v0 +88 @100 note 60 vel 0");
  Events rest_expected = one_tick_notes_expected(63);
  rest_expected.push_back("Pitch v0 +7 @70 1");

  // Volume event 12 falls on the start of note 62: the take that would
  // absorb it needs the second chunk. Its value still sets the velocity.
  Events volume_expected = {"NoteOn v0 +0 @0 note 60 vel 0"};
  for (int i = 1; i <= 11; ++i) volume_expected.push_back(counted_event(Track::Volume, i));
  volume_expected.push_back("NoteOff v0 +1 @12 note 60 vel 0");
  volume_expected.push_back("NoteOn v0 +0 @12 note 62 vel 127");
  volume_expected.push_back("NoteOff v0 +4 @16 note 62 vel 127");

  const std::vector<Case> cases = {
      // Taking the 64th note needs the second chunk: no note starts and no
      // note-off follows, and the rest of the track is gone.
      {"note track of 65", [] { return one_tick_notes(65); }, notes_expected},
      {"tempo track of 13", [] { return counted_track_song(Track::Tempo, 13); }, tempo_expected},
      {"volume absorbed by a note as the 12th take",
       [] {
         fixture::Song s = counted_track_song(Track::Volume, 13);
         s.voice(0).notes = {{60, 12}, {62, 4}};
         s.voice(0).volumes[11].value = 1.0f;
         return s;
       },
       volume_expected},
      // A rest taken while skipping fails the same way; the voice's other
      // events still come.
      {"rest as the 64th note",
       [] {
         fixture::Song s = one_tick_notes(63);
         s.voice(0).notes.push_back({0, 1});
         s.voice(0).notes.push_back({70, 1});
         s.voice(0).pitches = {{70, 1.0f}};
         return s;
       },
       rest_expected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingReads reads(c.song().bytes());
    fixture::LoadedSong song(reads.take_file());
    ASSERT_TRUE(song.loaded());
    song.song().handle = reads.unreadable_file();
    ASSERT_TRUE(song.song().handle.is_open());
    const fixture::EventList list = fixture::list_events(song.scheduler());
    EXPECT_TRUE(list.ended);
    EXPECT_EQ(list.events, c.expected);
    EXPECT_TRUE(song.scheduler().read_failed());
  }
}

TEST(Scheduler, NoteChunkReadShortAfterLoadingEndsTheTrackAsAFailedRead) {
  // The file loses its last note after the song has loaded: the chunk read
  // after the 64th note delivers nothing. Note 64 was taken whole and ends;
  // the track cannot go on.
  fixture::LoadedSong song(one_tick_notes(65).bytes());
  ASSERT_TRUE(song.loaded());
  song.bytes().resize(one_tick_notes(65).layout().first_note(0) + 256);
  // A fresh File over the changed bytes: the song's own holds the blocks it
  // read while loading.
  song.song().handle = platform::File::in_memory(song.bytes());
  const fixture::EventList list = fixture::list_events(song.scheduler());
  EXPECT_TRUE(list.ended);
  EXPECT_EQ(list.events, one_tick_notes_expected(64));
  EXPECT_TRUE(song.scheduler().read_failed());
}

TEST(Scheduler, EndLeavesTheLastEventsDeltaAndData) {
  fixture::Song s;
  s.voice(3).volumes = {{0, 1.0f}};
  s.voice(3).notes = {{61, 5}};
  fixture::LoadedSong song(s.bytes());
  ASSERT_TRUE(song.loaded());
  tuneweld::ScheduledEvent event;
  ASSERT_EQ(song.scheduler().next_event(event), tuneweld::EventKind::NoteOn);
  ASSERT_EQ(song.scheduler().next_event(event), tuneweld::EventKind::NoteOff);
  const tuneweld::SoundingNote* ended = event.note;
  ASSERT_NE(ended, nullptr);
  EXPECT_EQ(song.scheduler().next_event(event), tuneweld::EventKind::End);
  EXPECT_EQ(event.kind, tuneweld::EventKind::End);
  EXPECT_EQ(event.voice, 3);
  EXPECT_EQ(event.delta, 5);
  EXPECT_EQ(event.note, ended);
  EXPECT_EQ(ended->note, 61);
  EXPECT_EQ(ended->velocity, 127);
  EXPECT_EQ(song.scheduler().last_time(), 5);
}

TEST(Scheduler, SongCutShortInsideALaterChunkIsNotReportedAsConverted) {
  fixture::TempDir dir;
  const fixture::Song s = counted_track_song(Track::Pitch, 20);
  dir.write("SONG.ROL", fixture::cut(s.bytes(), s.layout().pitch_count[0] + 2 + 15 * 6));
  dir.write("STANDARD.BNK", fixture::Bank{}.bytes());
  const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), {"song"});
  EXPECT_EQ(run.status, 1);
  const std::string message = fixture::READ_MESSAGE;
  ASSERT_GE(run.output.size(), message.size()) << run.output;
  EXPECT_EQ(run.output.substr(run.output.size() - message.size()), message);
  EXPECT_FALSE(dir.exists("SONG.MDI"));
}

// Songs drawn at random, mostly well formed, sometimes not: rests, notes of
// length 0 or negative, events at note starts, at equal ticks, out of order
// or at negative ticks, counts beyond one chunk, note track lengths that
// differ from the notes' sum.
class RandomSongs {
 public:
  explicit RandomSongs(uint64_t seed) : state_(seed) {}

  fixture::Song next() {
    fixture::Song s;
    for (int v = 0; v < tuneweld::VOICE_COUNT; ++v) {
      if (below(3) == 0) continue;  // an empty voice
      fixture::Voice& voice = s.voice(v);
      std::vector<int16_t> starts;
      int16_t time = 0;
      for (int n = below(40); n > 0; --n) {
        static const int16_t durations[] = {1, 2, 3, 4, 6, 8, 12, 0, -3};
        const int16_t duration = durations[below(9)];
        starts.push_back(time);
        voice.notes.push_back({static_cast<int16_t>(below(4) == 0 ? 0 : 40 + below(40)), duration});
        time = static_cast<int16_t>(time + duration);
      }
      if (below(8) == 0) voice.length = static_cast<int16_t>(below(5) == 0 ? -1 : below(200));
      voice.instruments = instruments(starts);
      voice.volumes = values(starts);
      voice.pitches = values(starts);
    }
    s.tempo = values({0, 4, 8});
    return s;
  }

 private:
  int below(int n) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<int>(state_ % static_cast<uint64_t>(n));
  }

  // Ticks that mostly rise in small steps and often fall on a note start.
  int16_t tick(const std::vector<int16_t>& starts, int16_t& last) {
    const int roll = below(16);
    if (roll < 5 && !starts.empty()) {
      last = std::max(last, starts[static_cast<std::size_t>(below(static_cast<int>(starts.size())))]);
    } else if (roll == 5) {
      return static_cast<int16_t>(-1 - below(4));  // negative
    } else if (roll == 6) {
      return static_cast<int16_t>(last - 1 - below(3));  // earlier than the one before
    } else if (roll > 7) {
      last = static_cast<int16_t>(last + below(6));
    }
    return last;
  }

  std::vector<fixture::Value> values(const std::vector<int16_t>& starts) {
    std::vector<fixture::Value> events;
    int16_t last = 0;
    for (int n = below(4) == 0 ? 0 : below(30); n > 0; --n) {
      events.push_back({tick(starts, last), static_cast<float>(below(101)) / 100.0f});
    }
    return events;
  }

  std::vector<fixture::Instrument> instruments(const std::vector<int16_t>& starts) {
    std::vector<fixture::Instrument> events;
    int16_t last = 0;
    for (int n = below(3) == 0 ? 0 : below(20); n > 0; --n) {
      events.push_back({tick(starts, last), instrument_name(below(50))});
    }
    return events;
  }

  uint64_t state_;
};

TEST(Scheduler, HandsOutWhatThePlainSchedulerDoesOnRandomSongs) {
  // The program keeps each voice's answer and packs the choice into one
  // comparison; a plain scheduler that queries every voice at every call
  // must hand out the very same events. The program reads each song once
  // through the file's cache, as a short song is read, and once through the
  // streams' windows of the smallest size, as a long song's streams read,
  // which the reference's reading through the cache checks too.
  RandomSongs songs(0x7E57AB1E);
  for (int i = 0; i < 3000; ++i) {
    SCOPED_TRACE(i);
    const std::vector<uint8_t> song = songs.next().bytes();
    for (std::size_t window_memory : {tuneweld::WINDOW_MEMORY, std::size_t{1}}) {
      const std::optional<std::string> difference = fixture::differs_from_reference(song, 1000000, window_memory);
      ASSERT_FALSE(difference.has_value()) << "window memory " << window_memory << ": " << *difference;
    }
  }
}

// The kept smallest key must follow every change of any key, up and down,
// including a change to the key that is the smallest.
template <std::size_t N>
void check_least_tree(uint64_t seed) {
  tuneweld::order::LeastTree<N> tree;
  std::array<uint32_t, N> keys;
  keys.fill(tuneweld::order::NEVER);
  tree.fill(tuneweld::order::NEVER);
  for (int step = 0; step < 5000; ++step) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const std::size_t index = (seed >> 33) % N;
    // Few distinct keys, so that ties and repeated keys are common.
    const auto key = static_cast<uint32_t>((seed >> 40) % 24);
    keys[index] = key;
    tree.set(index, key);
    ASSERT_EQ(tree.least(), *std::min_element(keys.begin(), keys.end())) << "step " << step;
    ASSERT_EQ(tree[index], key);
  }
}

TEST(Scheduler, KeptSmallestKeyFollowsEveryChange) {
  check_least_tree<2>(1);
  check_least_tree<8>(2);
  check_least_tree<16>(3);
}

}  // namespace
