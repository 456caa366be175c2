// The conversion of a loaded song, event by event, into the MIDI file, and
// the loading that decides whether a song can be converted.
#include "driver/convert_song.h"

#include "driver/progress.h"

#include "midi/encoders.h"
#include "midi/track_writer.h"
#include "song/load_song.h"
#include "song/scheduler.h"

namespace tuneweld {

std::optional<FailureKind> load_for_conversion(SongFile& song, Scheduler& scheduler, RunSettings& settings,
                                               std::size_t window_memory) {
  if (load_song(song, scheduler, window_memory) == 0) {
    return song.negative_count_at >= 0 ? FailureKind::SongCountNegative : FailureKind::SongNotLoaded;
  }
  // The conversion divides by the ticks per beat; this is the one check.
  if (song.header.ticks_per_beat() <= 0) return FailureKind::SongNotTimed;
  settings.ticks_per_beat = song.header.ticks_per_beat();
  settings.beats_per_measure = song.header.beats_per_measure();
  settings.sound_mode = song.header.sound_mode();
  settings.basic_tempo = song.header.basic_tempo();
  return std::nullopt;
}

namespace {

// Hands the event to the encoder of its kind; false when nothing was written.
bool encode(const RunSettings& settings, BankHandle& bank, TrackWriter& writer,
            const ScheduledEvent& event, int32_t delta, SongStatistics* statistics) {
  switch (event.kind) {
    case EventKind::Instrument: {
      const bool written = write_instrument_change(writer, bank, event.voice, *event.instrument, delta);
      if (statistics != nullptr) statistics->instrument_answer(*event.instrument, written);
      return written;
    }
    case EventKind::NoteOff:
      write_note_off(writer, event.voice, *event.note, delta);
      return true;
    case EventKind::Volume:
      write_volume(writer, event.voice, *event.value, delta);
      return true;
    case EventKind::Pitch:
      write_pitch_bend(writer, event.voice, *event.value, delta);
      return true;
    case EventKind::Tempo:
      write_tempo(writer, settings.basic_tempo, *event.value, delta);
      return true;
    case EventKind::NoteOn:
      write_note_on(writer, event.voice, *event.note, delta);
      return true;
    case EventKind::End:
      break;
  }
  return false;
}

}  // namespace

std::optional<FailureKind> convert_song(const RunSettings& settings, Scheduler& scheduler, BankHandle& bank,
                                        platform::File& output, platform::Console& console,
                                        SongStatistics* statistics) {
  if (statistics != nullptr) statistics->begin(settings);
  Progress progress(settings, console);
  TrackWriter writer(output, console, settings.verbose);
  writer.begin_track();
  write_mode_event(writer, settings.sound_mode);
  write_pitch_bend_range_event(writer, settings.pitch_bend_range);

  // The output ticks of events that write nothing go to the next event that
  // is written, so every written event keeps its place in time.
  int32_t carried_delta = 0;
  ScheduledEvent event;
  for (;;) {
    const EventKind kind = scheduler.next_event(event);

    progress.at(scheduler.last_time());
    if (kind == EventKind::End) {
      if (statistics != nullptr) statistics->end(scheduler);
      break;
    }

    // Each delta is rescaled on its own, truncated toward zero.
    int32_t delta = 0;
    if (event.delta != 0) {
      delta = static_cast<int32_t>(event.delta) * writer.division() / settings.ticks_per_beat;
    }
    delta += carried_delta;

    const bool voice_excluded = settings.sound_mode != 0 && event.voice > 8;
    if (statistics != nullptr) statistics->event(event, delta - carried_delta, voice_excluded);
    const bool written =
        !voice_excluded && event.has_data() && encode(settings, bank, writer, event, delta, statistics);
    carried_delta = written ? 0 : delta;
  }

  writer.finish_track(carried_delta);
  progress.close();
  return conversion_outcome(scheduler, output);
}

std::optional<FailureKind> conversion_outcome(const Scheduler& scheduler, const platform::File& output) {
  if (scheduler.read_failed()) return FailureKind::SongNotRead;
  if (output.write_failed()) return FailureKind::OutputNotWritten;
  return std::nullopt;
}

}  // namespace tuneweld
