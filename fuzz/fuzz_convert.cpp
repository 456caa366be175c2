// The whole conversion on a song and a bank taken from the fuzz input: loading,
// the streams, the scheduler, the bank search, the encoders and the writer.
// Whatever the input, the run must end, stay within its buffers, and either
// refuse the song or write a well-formed MIDI file whose size and text are
// bounded by the song's size.
//
// Each input is converted twice, the files' bytes held once in vectors and
// once in files of the operating system that live in memory (memfd): the two
// back ends under the program's one read path, cache and write buffer. Both
// must give the same bytes and the same text, and so must a third conversion
// whose streams read through the windows a long song's streams read
// through. A song that converts whole must also convert the same when its
// file goes on for gigabytes after it (zeros, a hole of a sparse file). The
// song's events are also taken once more, with the tests' plain reference
// scheduler, and must be the same.
//
// The song is also converted in the General MIDI rendition, whose file must
// parse, hold drum keys only on the percussion channel and no melodic note
// there, end every note it starts, and start every note at its song tick ×
// 420 ÷ ticks per beat.
#include <unistd.h>

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "common/run_settings.h"
#include "conversion/conversion.h"
#include "fixture/event_list.h"
#include "fixture/reference_scheduler.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/gm_check.h"
#include "fuzz/memory_descriptor.h"
#include "fuzz/midi_check.h"
#include "midi/track_writer.h"
#include "platform/console.h"
#include "platform/file.h"
#include "song/scheduler.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_convert: %s\n", what.c_str());
  std::abort();
}

void require(bool condition, const char* what) {
  if (!condition) fail(what);
}

// Every event of the song comes from bytes of its own in the song file, and no
// event writes more than 3.5 output bytes per song byte (a 4-byte note gives a
// note on and a note off of at most 7 bytes each).
constexpr std::size_t FIXED_OUTPUT = 22 + 10 + 10 + 7;
std::size_t longest_output(std::size_t song_size) { return FIXED_OUTPUT + 4 * song_size; }

// A descriptor of a file in memory holding `bytes`.
int memory_descriptor(const std::vector<uint8_t>& bytes) {
  const int descriptor = fuzz_input::memory_descriptor(bytes);
  if (descriptor < 0) fail("no file in memory could be made");
  return descriptor;
}

std::vector<uint8_t> descriptor_bytes(int descriptor) {
  std::vector<uint8_t> bytes;
  uint8_t block[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(descriptor, block, sizeof block, at);
    if (n < 0) fail("reading a memfd failed");
    if (n == 0) break;
    bytes.insert(bytes.end(), block, block + n);
    at += n;
  }
  return bytes;
}

struct Outcome {
  std::optional<tuneweld::FailureKind> loaded = tuneweld::FailureKind::SongNotLoaded;
  std::optional<tuneweld::FailureKind> result;
  std::vector<uint8_t> output;
  std::string text;
  tuneweld::RunSettings settings;
  int16_t last_time = 0;
};

// Opens the bank (which must be a bank), loads the song and converts it;
// `window_memory` is what the song's read windows share, when it is given,
// and `song_file_size` the size of a sparse file holding the song's bytes at
// its start, when the song is to be read from one.
Outcome convert(const fuzz_input::ConvertInput& input, bool descriptors,
                std::optional<std::size_t> window_memory = std::nullopt,
                std::optional<uint64_t> song_file_size = std::nullopt) {
  Outcome outcome;
  std::vector<uint8_t> bank_bytes = input.bank;
  std::vector<uint8_t> song_bytes = input.song;
  tuneweld::RunSettings settings;
  settings.verbose = (input.flags & fuzz_input::FLAG_VERBOSE) != 0;
  settings.pitch_bend_range = input.pitch_bend_range;
  const tuneweld::GmMap no_map;
  tuneweld::SongConversion conversion(settings, no_map);
  platform::File bank_file = descriptors ? platform::File::adopt(memory_descriptor(bank_bytes))
                                         : platform::File::in_memory(bank_bytes);
  require(!conversion.open_bank(std::move(bank_file)), "a bank with its signature did not open");

  platform::File song_file = descriptors ? platform::File::adopt(memory_descriptor(song_bytes))
                                         : platform::File::in_memory(song_bytes);
  if (song_file_size) {
    const int descriptor = fuzz_input::sparse_descriptor({{0, &song_bytes}}, *song_file_size);
    if (descriptor < 0) fail("no sparse file in memory could be made");
    song_file = platform::File::adopt(descriptor);
  }
  outcome.loaded = conversion.load_song(std::move(song_file), "SONG.ROL", window_memory);
  outcome.settings = conversion.settings();
  if (outcome.loaded) return outcome;

  const int output_descriptor = descriptors ? memory_descriptor({}) : -1;
  platform::File output_file = descriptors ? platform::File::adopt(::dup(output_descriptor))
                                           : platform::File::in_memory(outcome.output);
  platform::Console console(&outcome.text);
  outcome.result = conversion.convert(output_file, console);
  outcome.last_time = conversion.last_time();
  require(output_file.close() == 0, "closing the output failed");
  if (descriptors) {
    outcome.output = descriptor_bytes(output_descriptor);
    ::close(output_descriptor);
  }
  return outcome;
}

// The General MIDI rendition of a song that loads, checked against the
// scheduler's own note starts.
void check_gm_rendition(const fuzz_input::ConvertInput& input) {
  std::vector<uint8_t> song_bytes = input.song;
  std::vector<uint8_t> bank_bytes = input.bank;
  tuneweld::RunSettings chosen;
  chosen.rendition = tuneweld::RenditionKind::GeneralMidi;
  chosen.verbose = (input.flags & fuzz_input::FLAG_VERBOSE) != 0;
  chosen.pitch_bend_range = input.pitch_bend_range;
  const tuneweld::GmMap no_map;
  tuneweld::SongConversion conversion(chosen, no_map);
  require(!conversion.open_bank(platform::File::in_memory(bank_bytes)), "a bank with its signature did not open");
  require(!conversion.load_song(platform::File::in_memory(song_bytes), "SONG.ROL"),
          "the song loads for one rendition only");
  const tuneweld::RunSettings& settings = conversion.settings();

  std::vector<uint8_t> output;
  std::string text;
  platform::File output_file = platform::File::in_memory(output);
  platform::Console console(&text);
  const std::optional<tuneweld::FailureKind> result = conversion.convert(output_file, console);
  require(output_file.close() == 0, "closing the GM output failed");
  require(result != tuneweld::FailureKind::OutputNotWritten, "a GM output in memory failed to write");
  // At most 64 names without a program are told, and then one line for
  // the rest.
  std::size_t unknown = 0;
  for (const std::string& warning : conversion.warnings()) {
    unknown += warning.starts_with("no General MIDI program for instrument ") ? 1 : 0;
  }
  require(unknown <= 64, "more unknown names told than the limit");

  const bool eleven_voices = settings.sound_mode == 0;
  gm_check::Reading reading;
  const std::string problem = gm_check::check(output, eleven_voices ? 5 : 8, reading);
  if (!problem.empty()) fail("GM output rejected: " + problem);

  // The note starts of the schedule, on the channel and key of their voice.
  std::vector<gm_check::NoteStart> melodic;
  std::vector<gm_check::NoteStart> drums;
  fixture::LoadedSong again(input.song);
  require(again.loaded(), "the song does not load again");
  tuneweld::ScheduledEvent event;
  for (std::size_t n = 0; again.scheduler().next_event(event) != tuneweld::EventKind::End; ++n) {
    require(n < 4 * input.song.size() + 16, "the schedule does not end");
    if (event.kind != tuneweld::EventKind::NoteOn || event.note == nullptr) continue;
    const int64_t tick = static_cast<int64_t>(again.scheduler().last_time()) * 420 / settings.ticks_per_beat;
    const int voice = event.voice;
    if (eleven_voices && voice >= 6) {
      drums.push_back({gm_check::PERCUSSION_CHANNEL, gm_check::drum_key(voice, event.note->note), tick});
    } else if (eleven_voices || voice < 9) {
      melodic.push_back({voice, std::clamp<int>(event.note->note, 0, 127), tick});
    }
  }
  std::vector<gm_check::NoteStart> written_melodic;
  std::vector<gm_check::NoteStart> written_drums;
  for (const gm_check::NoteStart& start : reading.starts) {
    (start.channel == gm_check::PERCUSSION_CHANNEL ? written_drums : written_melodic).push_back(start);
  }
  require(written_melodic == melodic, "the melodic notes differ from the schedule's, or start elsewhere");
  // A drum note of volume 0 is left out; every other starts at its tick.
  std::size_t next = 0;
  for (const gm_check::NoteStart& start : written_drums) {
    while (next < drums.size() && !(drums[next] == start)) ++next;
    require(next < drums.size(), "a drum note that the schedule does not start there");
    ++next;
  }
  if (!reading.starts.empty()) require(reading.end_tick >= reading.starts.back().tick, "End of track before a note");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_input::ConvertInput input = fuzz_input::split_convert(data, size);

  {
    tuneweld::BankHandle bank;
    const int16_t opened = tuneweld::open_bank(platform::File::in_memory(input.bank), bank);
    require(opened == tuneweld::BANK_OK || opened == tuneweld::BANK_NOT_A_BANK,
            "open_bank gave a result other than 0 or -2 on an open file");
    // The program stops at a bank without its signature. Here such bytes are
    // given the signature instead, so every mutation of the bank reaches the
    // search.
    if (opened != tuneweld::BANK_OK) {
      if (input.bank.size() < 8) input.bank.resize(8, 0);
      for (std::size_t i = 0; i < 6; ++i) input.bank[2 + i] = static_cast<uint8_t>(tuneweld::BANK_SIGNATURE[i]);
    }
  }

  const Outcome outcome = convert(input, false);
  require(!outcome.loaded || *outcome.loaded == tuneweld::FailureKind::SongNotLoaded ||
              *outcome.loaded == tuneweld::FailureKind::SongCountNegative ||
              *outcome.loaded == tuneweld::FailureKind::SongNotTimed,
          "load_song gave a failure other than SongNotLoaded, SongCountNegative or SongNotTimed");
  const Outcome through_descriptors = convert(input, true);
  require(through_descriptors.loaded == outcome.loaded, "loading differs between memory and descriptors");
  require(through_descriptors.result == outcome.result, "the result differs between memory and descriptors");
  require(through_descriptors.output == outcome.output, "the output differs between memory and descriptors");
  require(through_descriptors.text == outcome.text, "the text differs between memory and descriptors");
  // A long song's streams read through windows of their own: read so, the
  // song must give the same result, bytes and text as through the cache.
  const Outcome through_windows = convert(input, false, 1);
  require(through_windows.loaded == outcome.loaded, "loading differs between the cache and the windows");
  require(through_windows.result == outcome.result, "the result differs between the cache and the windows");
  require(through_windows.output == outcome.output, "the output differs between the cache and the windows");
  require(through_windows.text == outcome.text, "the text differs between the cache and the windows");
  if (outcome.loaded) return 0;
  // Converted whole, the song read nothing past its last track but zeros
  // where a chunk reached past the file's end: the same file going on to
  // just past 2^32 bytes holds the same song.
  if (!outcome.result) {
    const Outcome longer = convert(input, false, std::nullopt, (uint64_t{1} << 32) + 3);
    require(!longer.loaded && !longer.result, "a song that converts failed when its file is longer");
    require(longer.output == outcome.output, "the output differs when the song's file is longer");
    require(longer.text == outcome.text, "the text differs when the song's file is longer");
  }

  const tuneweld::RunSettings& settings = outcome.settings;
  require(input.song.size() >= 203, "a song shorter than its header and tempo count loaded");
  require(settings.ticks_per_beat > 0, "a song without positive ticks per beat loaded");
  require(outcome.result != tuneweld::FailureKind::OutputNotWritten, "an output in memory failed to write");

  midi_check::Expectations expected;
  expected.mode = settings.sound_mode == 0 ? 1 : 0;
  expected.pitch_bend_range = input.pitch_bend_range;
  expected.highest_channel = settings.sound_mode == 0 ? 10 : 8;
  // Song time never goes back and stays within 16 bits; each delta is
  // rescaled and truncated on its own, so the rescaled sum cannot exceed the
  // rescaled last tick.
  expected.longest_time = static_cast<int64_t>(outcome.last_time) * tuneweld::MIDI_DIVISION / settings.ticks_per_beat;
  const std::string problem = midi_check::check(outcome.output, expected);
  if (!problem.empty()) fail("output rejected: " + problem);

  if (outcome.output.size() > longest_output(input.song.size())) {
    fail("output of " + std::to_string(outcome.output.size()) + " bytes from a song of " +
         std::to_string(input.song.size()));
  }
  // Per event, of which every 4 song bytes give at most two, the text holds
  // at most a progress line, the tick, a label (a float printed with %f is at
  // most 47 characters) and three characters per byte written. Events that
  // write nothing (a voice left out, an instrument not found) print too.
  if (outcome.text.size() > 1024 + 64 * input.song.size() + 4 * outcome.output.size()) {
    fail("printed " + std::to_string(outcome.text.size()) + " characters for a song of " +
         std::to_string(input.song.size()) + " bytes");
  }

  // The scheduler keeps answers and packs its choice; a plain one that
  // queries every voice at every call must hand out the same events.
  if (const std::optional<std::string> difference = fixture::differs_from_reference(input.song)) {
    fail("the scheduler differs from the plain one: " + *difference);
  }
  check_gm_rendition(input);
  return 0;
}
