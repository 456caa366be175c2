// The conversion engine: the bank, the song, and the one conversion loop run
// through the rendition the settings chose.
#include "conversion/conversion.h"

#include <type_traits>
#include <utility>

#include "bank/bank.h"
#include "conversion/conversion_run.h"
#include "conversion/gm_rendition.h"
#include "conversion/gm_tracks_rendition.h"
#include "conversion/mdi_rendition.h"
#include "conversion/picture_rendition.h"
#include "conversion/song_summary.h"
#include "song/load_song.h"
#include "song/scheduler.h"
#include "song/song_file.h"

namespace tuneweld {

namespace {

// Calls `use` with the rendition type `kind` names, drawn as a picture as
// well when `picture`: the one place where a rendition is chosen.
template <typename Use>
decltype(auto) with_rendition(RenditionKind kind, bool picture, Use&& use) {
  // `use` is compiled for every type named here, and the return type is deduced from all the
  // branches, so it must return the same type for each.
  switch (kind) {
    case RenditionKind::Mdi:
      if (picture) return use.template operator()<PictureRendition<MdiRendition>>();
      return use.template operator()<MdiRendition>();
    case RenditionKind::GeneralMidi:
      if (picture) return use.template operator()<PictureRendition<GmRendition>>();
      return use.template operator()<GmRendition>();
    case RenditionKind::GeneralMidiTracks:
      // `picture` is not consulted for this kind: the same type is used with or without one.
      return use.template operator()<GmTracksRendition>();
  }
  return use.template operator()<MdiRendition>();  // not reached: the value is always one of the kinds
}

}  // namespace

std::string_view output_extension(RenditionKind rendition) {
  // No rendition is made: the callable reads a static member of the type alone.
  return with_rendition(rendition, false, []<typename Rendition>() { return Rendition::EXTENSION; });
}

// What a conversion keeps from one call to the next: open_bank and load_song fill it, convert
// works on it, and the queries read it afterwards.
struct SongConversion::State {
  State(const RunSettings& chosen, const GmMap& programs) : settings(chosen), map(programs) {}

  // A copy, because load_song writes the song's header fields into it.
  RunSettings settings;
  const GmMap& map;
  BankHandle bank;
  SongFile song;
  // Kept from load_song, so that convert works with the same amount the song was loaded with.
  std::size_t window_memory = WINDOW_MEMORY;
  Scheduler scheduler;
  SongStatistics statistics;
  std::vector<std::string> rendition_warnings;
  std::string summary;
  std::optional<JsonSummary> json_summary;  // once the song was read, with settings.json
  // The picture's file, format and module, when one is drawn.
  platform::File* picture_file = nullptr;
  PictureFormat picture_format = PictureFormat::Svg;
  const PictureModule* picture_module = nullptr;
  bool picture_drawn = false;
};

SongConversion::SongConversion(const RunSettings& settings, const GmMap& map)
    : state_(std::make_unique<State>(settings, map)) {}

// Defined here, where State is complete, as the unique_ptr needs to delete it.
SongConversion::~SongConversion() { close(); }

std::optional<FailureKind> SongConversion::open_bank(platform::File file) {
  // The qualified name is needed: inside the class, a plain open_bank would find this method and
  // not the free function. The same holds for load_song below.
  if (tuneweld::open_bank(std::move(file), state_->bank) != BANK_OK) return FailureKind::NotABank;
  return std::nullopt;
}

std::optional<FailureKind> SongConversion::load_song(platform::File file, std::string path,
                                                     std::optional<std::size_t> window_memory) {
  SongFile& song = state_->song;
  song.path = std::move(path);
  song.handle = std::move(file);
  state_->window_memory = window_memory.value_or(WINDOW_MEMORY);
  // Zero means that the load failed. A negative_count_at of zero or more is then the file position
  // of a negative count; below zero, the failure was another one.
  if (tuneweld::load_song(song, state_->scheduler, state_->window_memory) == 0) {
    return song.negative_count_at >= 0 ? FailureKind::SongCountNegative : FailureKind::SongNotLoaded;
  }
  // The conversion divides by the ticks per beat; this is the one check.
  if (song.header.ticks_per_beat() <= 0) return FailureKind::SongNotTimed;
  // Copied only after the checks, so a refused song leaves the settings as they were.
  // ticks_per_beat() reads the header instead, and so can still tell the value that was refused.
  RunSettings& settings = state_->settings;
  settings.ticks_per_beat = song.header.ticks_per_beat();
  settings.beats_per_measure = song.header.beats_per_measure();
  settings.sound_mode = song.header.sound_mode();
  settings.basic_tempo = song.header.basic_tempo();
  return std::nullopt;
}

int64_t SongConversion::negative_count_at() const { return state_->song.negative_count_at; }
int16_t SongConversion::ticks_per_beat() const { return state_->song.header.ticks_per_beat(); }
const RunSettings& SongConversion::settings() const { return state_->settings; }

void SongConversion::draw_picture(platform::File& file, PictureFormat format, const PictureModule* module) {
  // Only pointers are stored, and the drawing happens in convert, so this must be called before it
  // and `file` must live until it returns.
  state_->picture_file = &file;
  state_->picture_format = format;
  state_->picture_module = module;
}

bool SongConversion::picture_drawn() const { return state_->picture_drawn; }

std::optional<FailureKind> SongConversion::convert(platform::File& output, platform::Console& console,
                                                   AudioOutput* audio) {
  State& s = *state_;
  s.statistics.path = s.song.path;
  // Cleared first, so that a return before the end does not leave an earlier conversion's answer
  // standing.
  s.picture_drawn = false;
  const RenditionContext context{s.settings, s.bank, s.map, s.song.path, output, console, audio};
  const ConversionParts parts{s.settings,           s.bank,    s.song,         s.window_memory, s.scheduler,
                              s.statistics,         s.rendition_warnings,      s.summary,       s.json_summary};
  // Audio is chosen before any picture: this returns ahead of the survey and the canvas, so
  // picture_drawn stays false even if draw_picture was called.
  if (audio != nullptr) return convert_with_audio(parts, context);
  const bool picture = s.picture_file != nullptr;
  // Declared outside the block below, because the setup is built from the facts and the canvas and
  // is used by the conversion after it.
  PictureFacts facts;
  std::unique_ptr<PictureCanvas> canvas;
  std::optional<PictureSetup> setup;
  if (picture) {
    // The first of the two passes over the song. It must come before the setup, which carries its
    // facts, and when it fails no canvas is made and no conversion starts.
    if (std::optional<FailureKind> failed = survey_song(parts, context, facts)) return failed;
    canvas = make_picture_canvas(s.picture_format, *s.picture_file, s.picture_module);
    setup.emplace(PictureSetup{*canvas, facts});
  }
  // The rendition type decides the branch at compile time, so each helper is instantiated only for
  // the types that suit it. The first branch needs `setup` to hold a value: with_rendition picks
  // the PictureRendition types only when `picture` is true, the same condition that filled it.
  const std::optional<FailureKind> outcome =
      with_rendition(s.settings.rendition, picture, [&]<typename Rendition>() {
        // A picture's rendition takes what the first pass found.
        if constexpr (std::is_constructible_v<Rendition, const RenditionContext&, PictureSetup&>) {
          return convert_with_picture<Rendition>(parts, context, *setup);
        } else {
          return convert_through<Rendition>(parts, context);
        }
      });
  // Read whatever the outcome, so the answer about the picture is separate from the failure
  // returned.
  if (setup) s.picture_drawn = setup->drawn;
  return outcome;
}

bool SongConversion::converted() const { return state_->statistics.begun(); }

std::vector<std::string> SongConversion::warnings() const {
  // The song's own warnings come first, then the rendition's, in a new list that leaves both
  // sources unchanged.
  std::vector<std::string> lines = state_->statistics.warnings();
  lines.insert(lines.end(), state_->rendition_warnings.begin(), state_->rendition_warnings.end());
  return lines;
}

const std::string& SongConversion::summary() const { return state_->summary; }

std::string SongConversion::json_summary(const std::string& file, const std::optional<std::string>& error) const {
  // Once a summary is stored, `file` is not used; it names the song only in the summary made on
  // the spot below.
  if (state_->json_summary) return state_->json_summary->text(error);
  return JsonSummary(file).text(error);
}

int16_t SongConversion::last_time() const { return state_->scheduler.last_time(); }

void SongConversion::close() {
  // The test covers a conversion that opened no bank. The destructor calls close again after a
  // caller has, so these steps must bear being repeated.
  if (state_->bank.is_open()) close_bank(state_->bank);
  state_->song.handle.close();
}

}  // namespace tuneweld
