// The synthesizer that renders a song's General MIDI events as audio: the
// audio module (audio/audio_module.h), loaded when a run renders audio and
// only then, with one SoundFont loaded for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_module.h"
#include "common/run_settings.h"
#include "platform/loadable_module.h"

namespace tuneweld {

// The module's file, found beside the program or in its installation.
inline constexpr const char* AUDIO_MODULE_FILE = "tuneweld-render.so";

// The SoundFonts a run tries, in order: the one named, with no other after
// it; else the system's default General MIDI SoundFont, then the one it
// usually points at.
std::vector<std::string> soundfont_candidates(const RunSettings& settings);

class AudioSynth {
 public:
  // The module loaded and a synthesizer made at `rate` frames a second with
  // the first of `soundfonts` that loads. Nothing, and `error` set (one line
  // that names what was tried), when there is none.
  static std::unique_ptr<AudioSynth> open(const std::vector<std::string>& soundfonts, uint32_t rate,
                                          std::string& error);
  ~AudioSynth();
  AudioSynth(const AudioSynth&) = delete;
  AudioSynth& operator=(const AudioSynth&) = delete;

  uint32_t rate() const { return rate_; }
  const std::string& soundfont() const { return soundfont_; }

  // Each answers 0, or the system's error number (-1 when there is none)
  // with the reason in `error`; as the module's entry points do.
  int begin(int descriptor, AudioFormat format, std::string& error);
  void message(const uint8_t* bytes, std::size_t length) { message_(audio_, bytes, length); }
  int render(uint64_t frames, std::string& error);
  int release(uint64_t window, uint64_t most, float threshold, uint64_t& rendered, std::string& error);
  int end(std::string& error);

 private:
  AudioSynth() = default;

  std::unique_ptr<platform::LoadableModule> module_;
  TuneweldAudio* audio_ = nullptr;
  TuneweldAudioCloseFn close_ = nullptr;
  TuneweldAudioBeginFn begin_ = nullptr;
  TuneweldAudioMessageFn message_ = nullptr;
  TuneweldAudioRenderFn render_ = nullptr;
  TuneweldAudioReleaseFn release_ = nullptr;
  TuneweldAudioEndFn end_ = nullptr;
  uint32_t rate_ = 0;
  std::string soundfont_;
};

// Where a conversion renders its audio: the run's synthesizer and the audio
// file, open and empty; after the conversion, whether the audio could not be
// written, with the system's error number (0 when there is none) and the
// synthesizer's reason.
struct AudioOutput {
  AudioSynth& synth;
  int descriptor;
  AudioFormat format;

  bool failed = false;
  int error = 0;
  std::string reason;
};

}  // namespace tuneweld
