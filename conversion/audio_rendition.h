// The song as audio: the General MIDI rendition's file, made in an unnamed
// temporary file (the memory stays fixed), then played through the run's
// synthesizer into the audio file. The audio has the General MIDI
// rendition's events at their times exactly, whatever that rendition
// chooses; it ends at the song's end plus the release of its last notes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/run_settings.h"
#include "conversion/audio_synth.h"
#include "conversion/gm_rendition.h"
#include "conversion/rendition.h"
#include "conversion/song_statistics.h"
#include "platform/console.h"
#include "platform/file.h"
#include "song/scheduler.h"

namespace tuneweld {

// The longest release after the song's end, and the stretch that must be
// below RELEASE_FLOOR (of full scale: -90 dBFS) for it to end sooner.
inline constexpr double MOST_RELEASE_SECONDS = 3.0;
inline constexpr double RELEASE_WINDOW_SECONDS = 0.1;
inline constexpr float RELEASE_FLOOR = 3.1622777e-5f;

class AudioRendition final : public FactsOfHeld {
 public:
  static constexpr std::string_view EXTENSION = GmRendition::EXTENSION;

  // `traced`: the General MIDI events go into the trace, when the settings
  // ask for one; false when another rendition writes the trace.
  explicit AudioRendition(const RenditionContext& context, bool traced = true);

  void begin(const SongTracks& tracks) { gm_.begin(tracks); }
  bool writes_voice(int voice) const { return gm_.writes_voice(voice); }
  int32_t output_delta(const ScheduledEvent& event, int16_t tick) { return gm_.output_delta(event, tick); }
  bool write(const ScheduledEvent& event, int32_t delta, SongStatistics& statistics) {
    return gm_.write(event, delta, statistics);
  }
  // Completes the General MIDI file and, when the whole song was read,
  // renders it.
  void finish(const Scheduler& scheduler, int32_t delta);

 private:
  // Plays the General MIDI file into the audio file.
  void render();
  void fail(int error, const std::string& reason);

  RunSettings settings_;  // the run's, with the trace as `traced` chose
  int midi_error_ = 0;  // why the temporary file was not made
  platform::File midi_file_;
  platform::Console& console_;
  AudioOutput* audio_;
  GmRendition gm_;
};

// Two renditions of one song at once, each with its own output and its own
// output ticks: the first, whose file the run writes and whose facts the
// summary tells, and the audio.
template <typename First>
class WithAudio final : public FactsOfHeld {
 public:
  static constexpr std::string_view EXTENSION = First::EXTENSION;

  explicit WithAudio(const RenditionContext& context) : FactsOfHeld(first_), first_(context), audio_(context, false) {}

  void begin(const SongTracks& tracks) {
    first_.begin(tracks);
    audio_.begin(tracks);
  }
  // The song's mode leaves out the same voices of both.
  bool writes_voice(int voice) const { return first_.writes_voice(voice); }
  int32_t output_delta(const ScheduledEvent& event, int16_t tick) {
    audio_due_ += audio_.output_delta(event, tick);
    return first_.output_delta(event, tick);
  }
  bool write(const ScheduledEvent& event, int32_t delta, SongStatistics& statistics) {
    // The audio carries the ticks of the events it leaves out as the loop
    // does the first's.
    if (audio_.write(event, audio_due_, statistics)) audio_due_ = 0;
    return first_.write(event, delta, statistics);
  }
  void finish(const Scheduler& scheduler, int32_t delta) {
    first_.finish(scheduler, delta);
    audio_.finish(scheduler, audio_due_);
  }

  std::vector<std::string> warnings() const override {
    std::vector<std::string> lines = first_.warnings();
    // The General MIDI file tells its own; the audio's would repeat them.
    if constexpr (!std::is_same_v<First, GmRendition>) {
      const std::vector<std::string> audio = audio_.warnings();
      lines.insert(lines.end(), audio.begin(), audio.end());
    }
    return lines;
  }

 private:
  First first_;
  AudioRendition audio_;
  int32_t audio_due_ = 0;
};

}  // namespace tuneweld
