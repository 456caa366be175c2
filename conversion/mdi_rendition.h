// The MDI rendition: the song's own events for the song's synthesizer, voice
// n on channel n, with the bank's instrument data, the mode and the
// pitch-bend range in sequencer-specific records.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/voice_mode.h"
#include "conversion/rendition.h"
#include "conversion/song_statistics.h"
#include "midi/encoders.h"
#include "midi/track_writer.h"
#include "song/scheduler.h"

namespace tuneweld {

class MdiRendition final : public RenditionFacts {
 public:
  static constexpr std::string_view EXTENSION = "MDI";

  explicit MdiRendition(const RenditionContext& context)
      : writer_(context.output, context.console, context.settings.verbose),
        bank_(context.bank),
        sound_mode_(context.settings.sound_mode),
        voices_(voices_of_mode(context.settings.sound_mode)),
        pitch_bend_range_(context.settings.pitch_bend_range),
        ticks_per_beat_(context.settings.ticks_per_beat),
        basic_tempo_(context.settings.basic_tempo) {}

  void begin(const SongTracks&) {
    writer_.begin_track();
    write_mode_event(writer_, sound_mode_);
    write_pitch_bend_range_event(writer_, pitch_bend_range_);
  }

  bool writes_voice(int voice) const { return voice < voices_; }

  // Each delta is rescaled on its own, truncated toward zero.
  int32_t output_delta(const ScheduledEvent& event, int16_t) const {
    if (event.delta == 0) return 0;
    return static_cast<int32_t>(event.delta) * writer_.division() / ticks_per_beat_;
  }

  // Hands the event to the encoder of its kind; false when nothing was
  // written.
  bool write(const ScheduledEvent& event, int32_t delta, SongStatistics& statistics) {
    switch (event.kind) {
      case EventKind::Instrument: {
        const bool written = write_instrument_change(writer_, bank_, event.voice, *event.instrument, delta);
        statistics.instrument_answer(*event.instrument, written);
        return written;
      }
      case EventKind::NoteOff:
        write_note_off(writer_, event.voice, *event.note, delta);
        return true;
      case EventKind::Volume:
        write_volume(writer_, event.voice, *event.value, delta);
        return true;
      case EventKind::Pitch:
        write_pitch_bend(writer_, event.voice, *event.value, delta);
        return true;
      case EventKind::Tempo:
        write_tempo(writer_, basic_tempo_, *event.value, delta);
        return true;
      case EventKind::NoteOn:
        write_note_on(writer_, event.voice, *event.note, delta);
        return true;
      case EventKind::End:
        break;
    }
    return false;
  }

  void finish(const Scheduler&, int32_t delta) { writer_.finish_track(delta); }

  VoicePlacement placement(int voice) const override {
    return {writes_voice(voice), static_cast<uint8_t>(voice), false, 0};
  }
  // The file holds no tempo before the song's first tempo event.
  StartTempo start_tempo() const override { return {}; }
  bool silent_before_volume() const override { return true; }
  std::optional<GmProgram> program_of(std::string_view) const override { return std::nullopt; }

 private:
  TrackWriter writer_;
  BankHandle& bank_;
  uint8_t sound_mode_;
  int voices_;  // voices 0 to voices_ - 1 sound in the song's mode
  int16_t pitch_bend_range_;
  int16_t ticks_per_beat_;
  float basic_tempo_;
};

}  // namespace tuneweld
