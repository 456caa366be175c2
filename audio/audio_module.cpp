// The audio module: FluidSynth renders the messages it is handed into
// buffers of floats, which libsndfile writes into the audio file.
//
// Everything that links FluidSynth and libsndfile is here, so that a run
// that renders no audio never loads them.
#include "audio/audio_module.h"

#include <fluidsynth.h>
#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Frames rendered and written at a time: large enough that the calls cost
// nothing beside the synthesis, small enough to stay in the cache.
constexpr int BLOCK_FRAMES = 2048;
constexpr int CHANNELS = 2;

void tell(char* error, size_t size, const char* text) {
  if (size == 0) return;
  std::snprintf(error, size, "%s", text);
}

// The system's error number of a failed write, or -1 when the system told
// none (a failure of libsndfile's own).
int failure_number(int saved) { return saved != 0 ? saved : -1; }

void quiet_log(int, const char*, void*) {}

}  // namespace

struct TuneweldAudio {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  SNDFILE* file = nullptr;
  int rate = 0;
  float block[BLOCK_FRAMES * CHANNELS];

  ~TuneweldAudio() {
    if (file != nullptr) sf_close(file);
    if (synth != nullptr) delete_fluid_synth(synth);
    if (settings != nullptr) delete_fluid_settings(settings);
  }

  // Renders `frames` (at most BLOCK_FRAMES) into the block and writes them;
  // 0, or the error number.
  int render_block(int frames, char* error, size_t error_size) {
    fluid_synth_write_float(synth, frames, block, 0, CHANNELS, block, 1, CHANNELS);
    errno = 0;
    if (sf_writef_float(file, block, frames) != frames) {
      const int saved = errno;
      tell(error, error_size, sf_strerror(file));
      return failure_number(saved);
    }
    return 0;
  }
};

extern "C" {

__attribute__((visibility("default"))) int tuneweld_audio_interface(void) { return TUNEWELD_AUDIO_INTERFACE; }

__attribute__((visibility("default"))) TuneweldAudio* tuneweld_audio_open(const char* soundfont, int rate,
                                                                          char* error, size_t error_size) {
  // FluidSynth's own messages would reach the terminal; the program says
  // what failed in its own words.
  for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, quiet_log, nullptr);
  TuneweldAudio* audio = new (std::nothrow) TuneweldAudio;
  if (audio == nullptr) {
    tell(error, error_size, "out of memory");
    return nullptr;
  }
  audio->rate = rate;
  audio->settings = new_fluid_settings();
  if (audio->settings == nullptr ||
      fluid_settings_setnum(audio->settings, "synth.sample-rate", static_cast<double>(rate)) != FLUID_OK) {
    tell(error, error_size, "the synthesizer takes no such sample rate");
    delete audio;
    return nullptr;
  }
  audio->synth = new_fluid_synth(audio->settings);
  if (audio->synth == nullptr) {
    tell(error, error_size, "the synthesizer cannot be made");
    delete audio;
    return nullptr;
  }
  if (fluid_is_soundfont(soundfont) == 0 || fluid_synth_sfload(audio->synth, soundfont, 1) == FLUID_FAILED) {
    tell(error, error_size, "not a SoundFont");
    delete audio;
    return nullptr;
  }
  return audio;
}

__attribute__((visibility("default"))) void tuneweld_audio_close(TuneweldAudio* audio) { delete audio; }

__attribute__((visibility("default"))) int tuneweld_audio_begin(TuneweldAudio* audio, int descriptor, int format,
                                                                char* error, size_t error_size) {
  if (audio->file != nullptr) {
    sf_close(audio->file);
    audio->file = nullptr;
  }
  // Every song starts from silence, with the channels as a new synthesizer
  // has them.
  fluid_synth_system_reset(audio->synth);
  SF_INFO info{};
  info.samplerate = audio->rate;
  info.channels = CHANNELS;
  switch (format) {
    case TUNEWELD_AUDIO_FLAC:
      info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
      break;
    case TUNEWELD_AUDIO_OGG:
      info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
      break;
    default:
      info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
      break;
  }
  errno = 0;
  audio->file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
  if (audio->file == nullptr) {
    const int saved = errno;
    tell(error, error_size, sf_strerror(nullptr));
    return failure_number(saved);
  }
  // Samples past full scale are held at it rather than wrapped around.
  sf_command(audio->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return 0;
}

__attribute__((visibility("default"))) void tuneweld_audio_message(TuneweldAudio* audio, const uint8_t* bytes,
                                                                   size_t length) {
  if (length == 0) return;
  fluid_synth_t* synth = audio->synth;
  const int status = bytes[0] & 0xF0;
  const int channel = bytes[0] & 0x0F;
  const int first = length > 1 ? bytes[1] : 0;
  const int second = length > 2 ? bytes[2] : 0;
  switch (status) {
    case 0x80:
      fluid_synth_noteoff(synth, channel, first);
      break;
    case 0x90:
      fluid_synth_noteon(synth, channel, first, second);  // velocity 0 ends the note
      break;
    case 0xA0:
      fluid_synth_key_pressure(synth, channel, first, second);
      break;
    case 0xB0:
      fluid_synth_cc(synth, channel, first, second);
      break;
    case 0xC0:
      fluid_synth_program_change(synth, channel, first);
      break;
    case 0xD0:
      fluid_synth_channel_pressure(synth, channel, first);
      break;
    case 0xE0:
      fluid_synth_pitch_bend(synth, channel, first | (second << 7));
      break;
    default:
      // A system exclusive message, without its framing bytes.
      fluid_synth_sysex(synth, reinterpret_cast<const char*>(bytes), static_cast<int>(length), nullptr, nullptr,
                        nullptr, 0);
      break;
  }
}

__attribute__((visibility("default"))) int tuneweld_audio_render(TuneweldAudio* audio, uint64_t frames, char* error,
                                                                 size_t error_size) {
  while (frames > 0) {
    const int now = frames < BLOCK_FRAMES ? static_cast<int>(frames) : BLOCK_FRAMES;
    if (const int failed = audio->render_block(now, error, error_size)) return failed;
    frames -= static_cast<uint64_t>(now);
  }
  return 0;
}

__attribute__((visibility("default"))) int tuneweld_audio_release(TuneweldAudio* audio, uint64_t window,
                                                                  uint64_t most, float threshold,
                                                                  uint64_t* rendered, char* error,
                                                                  size_t error_size) {
  *rendered = 0;
  if (window == 0) return 0;
  while (*rendered < most) {
    uint64_t left = window < most - *rendered ? window : most - *rendered;
    float peak = 0.0f;
    while (left > 0) {
      const int now = left < BLOCK_FRAMES ? static_cast<int>(left) : BLOCK_FRAMES;
      if (const int failed = audio->render_block(now, error, error_size)) return failed;
      for (int i = 0; i < now * CHANNELS; ++i) peak = std::fmax(peak, std::fabs(audio->block[i]));
      left -= static_cast<uint64_t>(now);
      *rendered += static_cast<uint64_t>(now);
    }
    if (peak < threshold) break;
  }
  return 0;
}

__attribute__((visibility("default"))) int tuneweld_audio_end(TuneweldAudio* audio, char* error, size_t error_size) {
  if (audio->file == nullptr) return 0;
  SNDFILE* file = audio->file;
  audio->file = nullptr;
  errno = 0;
  const int outcome = sf_close(file);
  if (outcome != 0) {
    const int saved = errno;
    tell(error, error_size, sf_error_number(outcome));
    return failure_number(saved);
  }
  return 0;
}

}  // extern "C"
