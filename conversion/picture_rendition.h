// The picture of a song: a piano roll of its notes, time across and pitch
// up, one colour per voice, drawn from the same scheduled events, on the
// same song time, as the General MIDI rendition plays them.
//
// A picture takes two passes over the song. The first (PictureSurvey) finds
// what the layout needs: the song's length in seconds, the range of its
// notes and each voice's instruments. The second (PictureRendition) writes
// the MIDI file of the chosen rendition as usual and draws each note when it
// ends, so that the memory a picture takes is the picture's own, whatever
// the song's length: a song too long for the widest picture is compressed
// to fit it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/gm_rendition.h"
#include "conversion/picture_canvas.h"
#include "conversion/rendition.h"
#include "conversion/song_statistics.h"
#include "song/scheduler.h"

namespace tuneweld {

// The song time of the General MIDI rendition: each event at the output
// tick of its song tick, at the tempo that holds there, the basic tempo
// from the start.
class PictureClock {
 public:
  explicit PictureClock(const RunSettings& settings);
  // Moves to song tick `tick`, at or after the last; the seconds there.
  double at(int32_t tick) {
    seconds_ = seconds_at(tick);
    output_tick_ = output_tick(tick);
    return seconds_;
  }
  // The seconds of `tick`, at or after the last, at the tempo now.
  double seconds_at(int32_t tick) const {
    return seconds_ + static_cast<double>(output_tick(tick) - output_tick_) * seconds_per_output_tick_;
  }
  double seconds() const { return seconds_; }
  void tempo(const ValueEvent& change);

 private:
  int64_t output_tick(int32_t tick) const { return int64_t{tick} * MIDI_DIVISION / ticks_per_beat_; }

  int32_t ticks_per_beat_;
  float basic_tempo_;
  double seconds_per_output_tick_;
  int64_t output_tick_ = 0;
  double seconds_ = 0.0;
};

// What the layout of a picture needs of the whole song.
struct PictureFacts {
  // The instruments a voice changes to, in order of their first change: the
  // first NAME_LIMIT, and how many others.
  static constexpr std::size_t NAME_LIMIT = 3;
  struct Voice {
    GmVoice place;
    int64_t notes = 0;
    std::vector<std::string> instruments;
    int32_t other_instruments = 0;
  };

  double seconds = 0.0;  // the song's end, as the General MIDI rendition ends it
  int32_t end_tick = 0;
  bool melodic_notes = false;
  uint8_t lowest_key = 127;  // of the melodic notes
  uint8_t highest_key = 0;
  std::array<Voice, VOICE_COUNT> voices{};
};

// The song's end as the General MIDI rendition ends it: its last event, or
// its longest note track, whichever is later.
int32_t song_end_tick(const Scheduler& scheduler);

// The first pass: a rendition that writes nothing and gathers the facts.
class PictureSurvey final : public RenditionFacts {
 public:
  PictureSurvey(const RenditionContext& context, PictureFacts& facts);

  void begin(const SongTracks&) {}
  bool writes_voice(int voice) const {
    return facts_.voices[static_cast<std::size_t>(voice)].place.role != GmVoice::Role::Left;
  }
  int32_t output_delta(const ScheduledEvent&, int16_t tick) {
    clock_.at(tick);
    return 0;
  }
  bool write(const ScheduledEvent& event, int32_t delta, SongStatistics& statistics);
  void finish(const Scheduler& scheduler, int32_t delta);

  VoicePlacement placement(int voice) const override { return gm_.placement(voice); }
  StartTempo start_tempo() const override { return gm_.start_tempo(); }
  bool silent_before_volume() const override { return false; }
  std::optional<GmProgram> program_of(std::string_view name) const override { return gm_.program_of(name); }

 private:
  PictureFacts& facts_;
  PictureClock clock_;
  GmRendition gm_;  // for its facts only: it writes nothing
};

// What a picture is drawn with: where, and what the first pass found.
struct PictureSetup {
  PictureCanvas& canvas;
  const PictureFacts& facts;
  bool drawn = false;  // set once the picture is complete in its file
};

// The drawing of the second pass, event by event.
class PictureDrawing {
 public:
  PictureDrawing(const RenditionContext& context, PictureSetup& setup);

  // The background, the pitch lines, the note names, the legend.
  void begin();
  // The events's tick, before its event: the measures and seconds passed.
  void at(int16_t tick);
  void event(const ScheduledEvent& event);
  // Ends the notes that still sound at the song's end and completes the
  // picture.
  void finish(const Scheduler& scheduler);

  int width() const { return width_; }

 private:
  struct Sounding {
    bool on = false;
    uint8_t key = 0;
    double start = 0.0;
    double opacity = 1.0;
    float bend = 1.0f;  // of the voice, kept between notes
    double bend_from = 0.0;
  };

  double x_of(double seconds) const { return left_ + seconds * pixels_per_second_; }
  // The top of the row of `key`, and of the percussion voice `voice`.
  double row_top(int voice, uint8_t key) const;
  double row_height(int voice) const;
  void end_note(int voice, double now);
  void bend_line(int voice, double now);
  // The measure lines up to song tick `tick` (excluded) and the seconds up
  // to `seconds`, at the tempo now.
  void grid_to(int32_t tick, bool including);
  void legend();

  const RunSettings& settings_;
  const GmMap& map_;
  PictureSetup& setup_;
  PictureCanvas& canvas_;
  const PictureFacts& facts_;
  std::string title_;
  PictureClock clock_;
  int width_ = DEFAULT_PICTURE_WIDTH;
  bool compressed_ = false;
  double left_ = 0, plot_top_ = 0, melodic_bottom_ = 0, plot_bottom_ = 0, lane_top_ = 0;
  double pixels_per_second_ = 1;
  int lowest_key_ = 0, highest_key_ = 0;
  bool lane_ = false;  // the percussion voices' lane
  int32_t ticks_per_measure_ = 0;
  int32_t next_measure_ = 0;       // its number, from 0
  double last_measure_x_ = -1e9;   // of the last line drawn
  double last_number_x_ = -1e9;    // of the last number written
  double seconds_step_ = 1;
  int64_t next_second_mark_ = 0;   // in steps
  std::array<Sounding, VOICE_COUNT> sounding_{};
  bool begun_ = false;
};

// The second pass: the chosen MIDI rendition, unchanged, and the drawing.
template <typename Midi>
class PictureRendition final : public FactsOfHeld {
 public:
  static constexpr std::string_view EXTENSION = Midi::EXTENSION;

  PictureRendition(const RenditionContext& context, PictureSetup& setup)
      : FactsOfHeld(midi_), midi_(context), drawing_(context, setup) {}

  void begin(const SongTracks& tracks) {
    midi_.begin(tracks);
    drawing_.begin();
  }
  bool writes_voice(int voice) const { return midi_.writes_voice(voice); }
  int32_t output_delta(const ScheduledEvent& event, int16_t tick) {
    drawing_.at(tick);
    return midi_.output_delta(event, tick);
  }
  // A voice the MIDI rendition leaves out is not drawn either: both keep
  // the voices of the song's mode.
  bool write(const ScheduledEvent& event, int32_t delta, SongStatistics& statistics) {
    drawing_.event(event);
    return midi_.write(event, delta, statistics);
  }
  void finish(const Scheduler& scheduler, int32_t delta) {
    midi_.finish(scheduler, delta);
    drawing_.finish(scheduler);
  }

 private:
  Midi midi_;
  PictureDrawing drawing_;
};

}  // namespace tuneweld
