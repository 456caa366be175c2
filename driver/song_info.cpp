// The song summary of --info, from the counts of the song statistics.
#include "driver/song_info.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "midi/gm_encoders.h"
#include "midi/gm_programs.h"

namespace tuneweld {

namespace {

// Turns the counts of a SongStatistics into a summary, as indented lines through print_info or as
// one JSON object through info_json, which json_text then serializes. Both walk the voices in
// order and, for each, the shared instrument list, keeping the entries whose bit is set for that
// voice. A null map stands for the MDI rendition; with a map, the General MIDI program of an
// instrument is told as well. The statistics are only read here, and their length, rests and
// volume changes are those that SongStatistics::end fills in.
int32_t ticks_per_measure(const SongStatistics& s) {
  return static_cast<int32_t>(s.header().ticks_per_beat) * static_cast<int32_t>(s.header().beats_per_measure);
}

// Measures begun by the song's length, counted from 1 as the progress shows.
int32_t measures(const SongStatistics& s) {
  const int32_t per_measure = ticks_per_measure(s);
  // A measure of no ticks would divide by zero below, and a song without length has begun no
  // measure.
  if (per_measure <= 0 || s.length_ticks() <= 0) return 0;
  // Rounds up, so a partly filled measure counts whole: at 16 ticks per measure, 33 ticks give (33
  // + 15) / 16 = 3, while 32 give 47 / 16 = 2.
  return (s.length_ticks() + per_measure - 1) / per_measure;
}

// Rounded as the text summary shows it.
double rounded(double value, double unit) { return std::round(value / unit) * unit; }

// Any sound mode other than 0 counts as nine voices, the same test that SongStatistics::begin uses
// for the voices it treats as dropped.
int voices_mode(const SongStatistics& s) { return s.header().sound_mode == 0 ? 11 : 9; }

// Only appends an "s", so the word has to form its plural that way; a count of 0 takes the plural
// too, as in "0 notes".
std::string plural(int64_t count, const std::string& word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// A value too long for the buffer is cut to 63 characters, since snprintf never writes past the
// size it is given.
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The General MIDI program an instrument gets, as the summary tells it.
std::string gm_program_text(const std::string& name, const GmMap& map) {
  const GmProgram program = gm_program_of(name, map);
  // Has to come before the number is used: an instrument without a program has none to count from
  // 1 or to look up a name for.
  if (!program.has_program()) return "no General MIDI program";
  // Programs are held from 0 but told from 1, so a held 0 reads "program 1"; the name lookup takes
  // the held number.
  return "General MIDI program " + std::to_string(program.program + 1) + " " +
         std::string(gm_program_name(program.program));
}

}  // namespace

void print_info(const SongStatistics& s, platform::Console& console, const GmMap* gm_programs) {
  const RunSettings& header = s.header();
  console.print("%s\n", s.path.c_str());
  console.print("  ticks per beat %d, beats per measure %d, %d voices, basic tempo %s\n", header.ticks_per_beat,
                header.beats_per_measure, voices_mode(s), fixed(header.basic_tempo, 2).c_str());
  console.print("  length: %s, %s, %s seconds\n", plural(s.length_ticks(), "tick").c_str(),
                plural(measures(s), "measure").c_str(), fixed(s.seconds(), 3).c_str());
  // Without changes the lowest and the highest tempo are both the starting one, so a single figure
  // is enough.
  if (s.tempo_changes() == 0) {
    // The General MIDI rendition plays the basic tempo; a player without a
    // tempo event plays 120.
    console.print("  tempo: no changes, %s beats per minute\n",
                  gm_programs == nullptr ? "120" : fixed(s.tempo_min_bpm(), 2).c_str());
  } else {
    console.print("  tempo: %s, %s to %s beats per minute\n", plural(s.tempo_changes(), "change").c_str(),
                  fixed(s.tempo_min_bpm(), 2).c_str(), fixed(s.tempo_max_bpm(), 2).c_str());
  }
  for (std::size_t v = 0; v < VOICE_COUNT; ++v) {
    const SongStatistics::Voice& voice = s.voices()[v];
    std::string line = "  voice " + std::to_string(v) + ": " + plural(voice.notes, "note") + ", " +
                       plural(voice.rests, "rest");
    // The lowest and highest note mean nothing until the voice has played one, so the range is
    // left out for a silent voice.
    if (voice.notes > 0) {
      line += ", notes " + std::to_string(voice.lowest_note) + " to " + std::to_string(voice.highest_note);
    }
    line += ", " + plural(voice.instrument_changes, "instrument change");
    const GmVoice place = gm_voice(static_cast<int>(v), header.sound_mode);
    // Percussion is told only with a map. Such a voice gets its channel and drum key at the end of
    // the line, and its instruments are then listed without programs.
    const bool percussion = gm_programs != nullptr && place.role == GmVoice::Role::Percussion;
    std::string names;
    for (std::size_t i = 0; i < s.instruments().size(); ++i) {
      // Bit i of the voice's set stands for entry i of the song-wide list, so names come in the
      // order the song first brought them up, not the order this voice used them.
      if (!voice.instruments.test(i)) continue;
      const SongStatistics::Instrument& instrument = s.instruments()[i];
      // Control bytes are escaped here because a raw one could break the line or upset the
      // terminal; the JSON summary keeps the raw name, as its serializer does its own escaping.
      names += (names.empty() ? "" : ", ") + printable_name(instrument.name);
      if (gm_programs == nullptr) {
        names += instrument.in_bank ? "" : " (not in the bank)";
      } else if (!percussion) {
        // The bank does not matter to the General MIDI rendition.
        names += " (" + gm_program_text(instrument.name, *gm_programs) + ")";
      }
    }
    // Names beyond the limit of the kept list are known only by their number of changes, so the
    // list may end in "3 changes to further instruments".
    if (voice.other_instrument_changes > 0) {
      names += (names.empty() ? "" : ", ") + plural(voice.other_instrument_changes, "change") +
               " to further instruments";
    }
    if (!names.empty()) line += " (" + names + ")";
    line += ", " + plural(voice.volume_changes, "volume change") + ", " +
            plural(voice.pitch_changes, "pitch change") + ", " + plural(voice.silent_notes, "silent note");
    // The voice's counts are still shown in full, because a voice left out of the output is
    // counted like the others.
    if (s.dropped(v)) line += "; not written (nine-voice mode)";
    if (percussion) {
      line += "; drums on channel " + std::to_string(place.channel) + ", key " + std::to_string(place.drum_key);
    }
    console.print("%s\n", line.c_str());
  }
}

// The ordered JSON type keeps its keys in the order they are added, so the order of the statements
// here is the order a reader sees.
nlohmann::ordered_json info_json(const SongStatistics& s, const GmMap* gm_programs) {
  const RunSettings& header = s.header();
  nlohmann::ordered_json voices = nlohmann::ordered_json::array();
  for (std::size_t v = 0; v < VOICE_COUNT; ++v) {
    const SongStatistics::Voice& voice = s.voices()[v];
    nlohmann::ordered_json instruments = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < s.instruments().size(); ++i) {
      if (!voice.instruments.test(i)) continue;
      nlohmann::ordered_json instrument = {{"name", s.instruments()[i].name}, {"in_bank", s.instruments()[i].in_bank}};
      if (gm_programs != nullptr) {
        // As General MIDI numbers them, 1 to 128; null for none.
        const GmProgram program = gm_program_of(s.instruments()[i].name, *gm_programs);
        // The first branch is wrapped as JSON so that both branches share one type and a missing
        // program becomes null instead of a number.
        instrument["gm_program"] = program.has_program() ? nlohmann::ordered_json(program.program + 1) : nullptr;
      }
      instruments.push_back(instrument);
    }
    // Both stay null for a voice without notes, so that no reader takes a placeholder for a real
    // pitch.
    nlohmann::ordered_json lowest = nullptr;
    nlohmann::ordered_json highest = nullptr;
    if (voice.notes > 0) {
      lowest = voice.lowest_note;
      highest = voice.highest_note;
    }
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
                      {"written", !s.dropped(v)}});
  }
  nlohmann::ordered_json info = nlohmann::ordered_json::object();
  info["file"] = s.path;
  info["ticks_per_beat"] = header.ticks_per_beat;
  info["beats_per_measure"] = header.beats_per_measure;
  info["voices_mode"] = voices_mode(s);
  info["basic_tempo"] = header.basic_tempo;
  info["length_ticks"] = s.length_ticks();
  info["measures"] = measures(s);
  // Rounding keeps the value a number, unlike the text summary: 12.3456 seconds become 12346 steps
  // of 0.001, thus about 12.346.
  info["seconds"] = rounded(s.seconds(), 0.001);
  info["tempo_changes"] = s.tempo_changes();
  info["tempo_min_bpm"] = rounded(s.tempo_min_bpm(), 0.01);
  info["tempo_max_bpm"] = rounded(s.tempo_max_bpm(), 0.01);
  info["voices"] = voices;
  return info;
}

// Indents by two spaces and leaves UTF-8 unescaped. The replace handler matters: the library's
// default one throws on bytes that are not UTF-8, which would end the summary.
std::string json_text(const nlohmann::ordered_json& value) {
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tuneweld
