// The entry points of the audio module (tuneweld-render.so): a General MIDI
// synthesizer with a SoundFont, whose sound goes into an audio file.
//
// The program and the module may each link their own copy of the C++
// runtime, so everything here is plain C: handles, numbers, byte arrays and
// character buffers. No entry point throws; each tells its outcome in its
// result, and a failure's text goes into the caller's buffer.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The interface the module was built for: tuneweld_audio_interface() must
// answer it, or the program refuses the module.
#define TUNEWELD_AUDIO_INTERFACE 1

// The audio file's format, by the output's extension.
#define TUNEWELD_AUDIO_WAV 0   // 16-bit PCM
#define TUNEWELD_AUDIO_FLAC 1  // 16-bit
#define TUNEWELD_AUDIO_OGG 2   // Vorbis

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TuneweldAudio TuneweldAudio;

typedef int (*TuneweldAudioInterfaceFn)(void);
// A synthesizer at `rate` frames a second, stereo, with the SoundFont at
// `soundfont` loaded; null, and the reason in `error`, when it cannot be made
// or the file is not a SoundFont it can load.
typedef TuneweldAudio* (*TuneweldAudioOpenFn)(const char* soundfont, int rate, char* error, size_t error_size);
typedef void (*TuneweldAudioCloseFn)(TuneweldAudio* audio);
// Starts an audio file on the open descriptor `descriptor` (written from its
// start, never closed by the module), with every channel of the synthesizer
// reset. 0, or the system's error number (-1 when there is none) and the
// reason in `error`.
typedef int (*TuneweldAudioBeginFn)(TuneweldAudio* audio, int descriptor, int format, char* error,
                                    size_t error_size);
// Hands one MIDI channel message, or a system exclusive message without its
// opening 0xF0 and closing 0xF7, to the synthesizer.
typedef void (*TuneweldAudioMessageFn)(TuneweldAudio* audio, const uint8_t* bytes, size_t length);
// Renders `frames` frames into the file: 0, or as for begin.
typedef int (*TuneweldAudioRenderFn)(TuneweldAudio* audio, uint64_t frames, char* error, size_t error_size);
// Renders the release after the last note: windows of `window` frames until
// one whose every sample is below `threshold` (of full scale), that window
// included, and at most `most` frames in all. 0, or as for begin;
// `rendered` is the frames written.
typedef int (*TuneweldAudioReleaseFn)(TuneweldAudio* audio, uint64_t window, uint64_t most, float threshold,
                                      uint64_t* rendered, char* error, size_t error_size);
// Completes the audio file (its header) and lets the descriptor go: 0, or as
// for begin.
typedef int (*TuneweldAudioEndFn)(TuneweldAudio* audio, char* error, size_t error_size);

#ifdef __cplusplus
}
#endif
