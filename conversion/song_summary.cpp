// The song summary of --info, from the counts of the song statistics.
#include "conversion/song_summary.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "common/voice_mode.h"

namespace tuneweld {

namespace {

int32_t ticks_per_measure(const SongStatistics& s) {
  return static_cast<int32_t>(s.header().ticks_per_beat) * static_cast<int32_t>(s.header().beats_per_measure);
}

// Measures begun by the song's length, counted from 1 as the progress shows.
int32_t measures(const SongStatistics& s) {
  const int32_t per_measure = ticks_per_measure(s);
  if (per_measure <= 0 || s.length_ticks() <= 0) return 0;
  return (s.length_ticks() + per_measure - 1) / per_measure;
}

int voices_mode(const SongStatistics& s) { return voices_of_mode(s.header().sound_mode); }

std::string plural(int64_t count, const std::string& word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// `value` with the `decimals` the text shows it with, rounded as the text
// rounds it: the double nearest that decimal, which the JSON writer prints in
// its shortest form (22.4, not 22.400000000000002).
double as_shown(double value, int decimals) { return std::strtod(fixed(value, decimals).c_str(), nullptr); }

// A MIDI channel as the summary tells it, counted from 1 to 16.
int channel_from_1(const VoicePlacement& place) { return place.channel + 1; }

// The General MIDI program an instrument gets, as the summary tells it.
std::string gm_program_text(const GmProgram& program) {
  if (!program.has_program()) return "no General MIDI program";
  return "General MIDI program " + std::to_string(program.program + 1) + " " +
         std::string(gm_program_name(program.program));
}

}  // namespace

std::string summary_text(const SongStatistics& s, const RenditionFacts& rendition, bool bank_read) {
  const RunSettings& header = s.header();
  std::string text = printable(s.path) + "\n";
  text += "  ticks per beat " + std::to_string(header.ticks_per_beat) + ", beats per measure " +
          std::to_string(header.beats_per_measure) + ", " + std::to_string(voices_mode(s)) + " voices, basic tempo " +
          fixed(header.basic_tempo, 2) + "\n";
  text += "  length: " + plural(s.length_ticks(), "tick") + ", " + plural(measures(s), "measure") + ", " +
          fixed(s.seconds(), 3) + " seconds\n";
  if (s.tempo_changes() == 0) {
    // A player without a tempo event plays 120.
    text += "  tempo: no changes, " +
            (rendition.start_tempo().in_file ? fixed(s.tempo_min_bpm(), 2) : std::string("120")) +
            " beats per minute\n";
  } else {
    text += "  tempo: " + plural(s.tempo_changes(), "change") + ", " + fixed(s.tempo_min_bpm(), 2) + " to " +
            fixed(s.tempo_max_bpm(), 2) + " beats per minute\n";
  }
  if (!bank_read) text += "  bank: not read; no instrument is looked up\n";
  for (std::size_t v = 0; v < VOICE_COUNT; ++v) {
    const SongStatistics::Voice& voice = s.voices()[v];
    std::string line = "  voice " + std::to_string(v) + ": " + plural(voice.notes, "note") + ", " +
                       plural(voice.rests, "rest");
    if (voice.notes > 0) {
      line += ", notes " + std::to_string(voice.lowest_note) + " to " + std::to_string(voice.highest_note);
    }
    line += ", " + plural(voice.instrument_changes, "instrument change");
    const VoicePlacement place = rendition.placement(static_cast<int>(v));
    std::string names;
    for (std::size_t i = 0; i < s.instruments().size(); ++i) {
      if (!voice.instruments.test(i)) continue;
      const SongStatistics::Instrument& instrument = s.instruments()[i];
      names += (names.empty() ? "" : ", ") + printable(instrument.name);
      const std::optional<GmProgram> program = rendition.program_of(instrument.name);
      if (!program) {
        names += instrument.in_bank || !bank_read ? "" : " (not in the bank)";
      } else if (!place.drums) {
        // The bank does not matter to a rendition that chooses programs.
        names += " (" + gm_program_text(*program) + ")";
      }
    }
    if (voice.other_instrument_changes > 0) {
      names += (names.empty() ? "" : ", ") + plural(voice.other_instrument_changes, "change") +
               " to further instruments";
    }
    if (!names.empty()) line += " (" + names + ")";
    line += ", " + plural(voice.volume_changes, "volume change") + ", " +
            plural(voice.pitch_changes, "pitch change") + ", " + plural(voice.silent_notes, "silent note");
    if (s.dropped(v)) line += "; not written (nine-voice mode)";
    if (place.drums) {
      line += "; drums on channel " + std::to_string(channel_from_1(place)) + ", key " + std::to_string(place.drum_key);
    }
    text += line + "\n";
  }
  return text;
}

namespace {

// The object's first keys, those every song has: its file, then whether it
// converted whole and its failure, told once the run knows them.
nlohmann::ordered_json unread_json(std::string file) {
  return {{"file", std::move(file)}, {"complete", false}, {"error", nullptr}};
}

nlohmann::ordered_json info_json(const SongStatistics& s, const RenditionFacts& rendition, bool bank_read) {
  const RunSettings& header = s.header();
  nlohmann::ordered_json voices = nlohmann::ordered_json::array();
  for (std::size_t v = 0; v < VOICE_COUNT; ++v) {
    const SongStatistics::Voice& voice = s.voices()[v];
    nlohmann::ordered_json instruments = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < s.instruments().size(); ++i) {
      if (!voice.instruments.test(i)) continue;
      // Without a bank, whether it holds the instrument is not known.
      nlohmann::ordered_json instrument = {
          {"name", s.instruments()[i].name},
          {"in_bank", bank_read ? nlohmann::ordered_json(s.instruments()[i].in_bank) : nullptr}};
      if (const std::optional<GmProgram> program = rendition.program_of(s.instruments()[i].name)) {
        // As General MIDI numbers them, 1 to 128; null for none.
        instrument["gm_program"] = program->has_program() ? nlohmann::ordered_json(program->program + 1) : nullptr;
      }
      instruments.push_back(instrument);
    }
    nlohmann::ordered_json lowest = nullptr;
    nlohmann::ordered_json highest = nullptr;
    if (voice.notes > 0) {
      lowest = voice.lowest_note;
      highest = voice.highest_note;
    }
    const VoicePlacement place = rendition.placement(static_cast<int>(v));
    voices.push_back({{"voice", v},
                      {"notes", voice.notes},
                      {"rests", voice.rests},
                      {"lowest_note", lowest},
                      {"highest_note", highest},
                      {"instrument_changes", voice.instrument_changes},
                      {"instruments", instruments},
                      {"volume_changes", voice.volume_changes},
                      {"pitch_changes", voice.pitch_changes},
                      {"silent_notes", voice.silent_notes},
                      {"written", !s.dropped(v)},
                      {"midi_channel", s.dropped(v) ? nullptr : nlohmann::ordered_json(channel_from_1(place))}});
  }
  nlohmann::ordered_json info = unread_json(s.path);
  info["ticks_per_beat"] = header.ticks_per_beat;
  info["beats_per_measure"] = header.beats_per_measure;
  info["voices_mode"] = voices_mode(s);
  info["basic_tempo"] = as_shown(header.basic_tempo, 2);
  info["length_ticks"] = s.length_ticks();
  info["measures"] = measures(s);
  info["seconds"] = as_shown(s.seconds(), 3);
  info["tempo_changes"] = s.tempo_changes();
  info["tempo_min_bpm"] = as_shown(s.tempo_min_bpm(), 2);
  info["tempo_max_bpm"] = as_shown(s.tempo_max_bpm(), 2);
  info["voices"] = voices;
  return info;
}

// `value` as JSON text: what is not UTF-8 is replaced, and the C1 controls,
// which the JSON text may hold as they are, are escaped, so that no byte of
// a name reaches a terminal as a control.
std::string json_text(const nlohmann::ordered_json& value) {
  const std::string dumped = value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::string text;
  text.reserve(dumped.size());
  for (std::size_t i = 0; i < dumped.size(); ++i) {
    // The text is UTF-8, so C2 is always the first byte of a character: C2
    // 80 to C2 9F are U+0080 to U+009F.
    const auto next = i + 1 < dumped.size() ? static_cast<unsigned char>(dumped[i + 1]) : 0;
    if (static_cast<unsigned char>(dumped[i]) == 0xC2 && next >= 0x80 && next <= 0x9F) {
      static const char DIGITS[] = "0123456789abcdef";
      text += "\\u00";
      text += DIGITS[next >> 4];
      text += DIGITS[next & 15];
      ++i;
    } else {
      text += dumped[i];
    }
  }
  return text;
}

}  // namespace

JsonSummary::JsonSummary(std::string file) : object_(unread_json(std::move(file))) {}

JsonSummary::JsonSummary(const SongStatistics& statistics, const RenditionFacts& rendition, bool bank_read)
    : object_(info_json(statistics, rendition, bank_read)) {}

std::string JsonSummary::text(const std::optional<std::string>& error) const {
  nlohmann::ordered_json told = object_;
  told["complete"] = !error.has_value();
  told["error"] = error ? nlohmann::ordered_json(*error) : nullptr;
  return json_text(told);
}

}  // namespace tuneweld
