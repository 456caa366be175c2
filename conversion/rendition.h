// What every rendition of a song answers about itself.
//
// A rendition turns the scheduled events of a song into one kind of output.
// The conversion loop (conversion/conversion_loop.h) drives it through these
// members, which each rendition defines without virtual calls, as they run
// once per event:
//
//   static constexpr std::string_view EXTENSION;  the output's extension
//   Rendition(const RenditionContext&);
//   void begin(const SongTracks&);           the opening events
//   bool writes_voice(int voice) const;      whether the voice's events go out
//   int32_t output_delta(const ScheduledEvent&, int16_t tick);
//                                            the output ticks the event adds
//   bool write(const ScheduledEvent&, int32_t delta, SongStatistics&);
//                                            false when nothing was written
//   void finish(const Scheduler&, int32_t delta);  the close of the output
//
// The facts below are asked off the event path, by the song statistics and
// the summary, through RenditionFacts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bank/bank.h"
#include "common/run_settings.h"
#include "conversion/gm_map.h"
#include "conversion/gm_programs.h"
#include "platform/console.h"
#include "platform/file.h"

namespace tuneweld {

struct AudioOutput;  // conversion/audio_synth.h

// What a rendition is made from: the run's settings with the song's header
// fields, the open bank, the user's program map, the song's path, and the
// output with the console of the trace, and the audio output when the run
// renders the song as audio too. A rendition keeps its own writer of
// the output and its own copies of the settings it reads per event, so that
// the conversion loop reaches them without going through other objects.
struct RenditionContext {
  const RunSettings& settings;
  BankHandle& bank;
  const GmMap& map;
  std::string_view song_path;
  platform::File& output;
  platform::Console& console;
  AudioOutput* audio = nullptr;
};

// Where a voice of the song plays in the output.
struct VoicePlacement {
  bool written = true;   // false when the song's mode leaves the voice out
  uint8_t channel = 0;
  bool drums = false;    // the voice plays one drum, `drum_key`, on a shared channel
  uint8_t drum_key = 0;
};

// The tempo the output plays at before the song's first tempo event.
struct StartTempo {
  uint32_t microseconds_per_quarter = 500000;
  bool in_file = false;  // written by the rendition, rather than a player's default of 120
};

class RenditionFacts {
 public:
  virtual ~RenditionFacts() = default;

  virtual VoicePlacement placement(int voice) const = 0;
  virtual StartTempo start_tempo() const = 0;
  // True when a note that starts before its voice's first volume change is
  // silent, as the song's synthesizer plays it.
  virtual bool silent_before_volume() const = 0;
  // The General MIDI program an instrument gets, for a rendition that
  // chooses programs by name; none where the bank's record is the sound.
  virtual std::optional<GmProgram> program_of(std::string_view instrument_name) const = 0;
  // The rendition's own warnings at the end of the song, each a line without
  // the program's name and without a line feed.
  virtual std::vector<std::string> warnings() const { return {}; }
};

// The facts of a rendition that holds another and tells that one's facts as
// its own: the rendition whose file the run writes, or the General MIDI
// rendition whose events it plays or draws.
class FactsOfHeld : public RenditionFacts {
 public:
  explicit FactsOfHeld(const RenditionFacts& held) : held_(held) {}
  FactsOfHeld(const FactsOfHeld&) = delete;
  FactsOfHeld& operator=(const FactsOfHeld&) = delete;

  VoicePlacement placement(int voice) const override { return held_.placement(voice); }
  StartTempo start_tempo() const override { return held_.start_tempo(); }
  bool silent_before_volume() const override { return held_.silent_before_volume(); }
  std::optional<GmProgram> program_of(std::string_view instrument_name) const override {
    return held_.program_of(instrument_name);
  }
  std::vector<std::string> warnings() const override { return held_.warnings(); }

 private:
  const RenditionFacts& held_;
};

}  // namespace tuneweld
