// One conversion of a loaded song through a rendition, with what the run
// keeps of it: the rendition's warnings and, with settings.info, the
// summary. Shared by the engine (conversion/conversion.cpp), the audio
// renditions (conversion/audio_conversion.cpp) and the renditions that draw
// a picture (conversion/picture_conversion.cpp), each of which compiles its
// own renditions' loops apart: the rendition's write, called from the loop
// alone, is inlined there as it is without the others.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "common/run_settings.h"
#include "conversion/conversion_loop.h"
#include "conversion/failure_kind.h"
#include "conversion/gm_rendition.h"
#include "conversion/mdi_rendition.h"
#include "conversion/picture_rendition.h"
#include "conversion/rendition.h"
#include "conversion/song_statistics.h"
#include "conversion/song_summary.h"
#include "platform/console.h"
#include "platform/file.h"
#include "song/load_song.h"
#include "song/scheduler.h"
#include "song/song_file.h"

namespace tuneweld {

// The parts of a conversion that a run through a rendition reads and fills.
struct ConversionParts {
  const RunSettings& settings;
  BankHandle& bank;
  SongFile& song;
  std::size_t window_memory;
  Scheduler& scheduler;
  SongStatistics& statistics;
  std::vector<std::string>& rendition_warnings;
  std::string& summary;
  std::optional<JsonSummary>& json_summary;  // once the song was read, with settings.json
};

// Runs the song through a `Rendition` made from `context` and `made`.
template <typename Rendition, typename... Made>
std::optional<FailureKind> convert_through(const ConversionParts& parts, const RenditionContext& context,
                                           Made&... made) {
  Rendition rendition(context, made...);
  std::optional<FailureKind> outcome = run_conversion(parts.settings, parts.scheduler, rendition, parts.statistics,
                                                      context.output, context.console);
  if constexpr (requires { rendition.next_track(); }) {
    // A rendition of several tracks writes one a run: each further run
    // loads the song again from the start of its file, and shows no
    // progress and counts nothing, as the first run did both. A summary
    // needs the first run alone.
    RunSettings further = parts.settings;
    further.quiet = true;
    further.verbose = false;
    while (!outcome && !parts.settings.info && rendition.next_track()) {
      if (!parts.song.handle.seek(0) || load_song(parts.song, parts.scheduler, parts.window_memory) == 0) {
        outcome = FailureKind::SongNotRead;
        break;
      }
      SongStatistics uncounted;
      uncounted.path = parts.song.path;
      outcome = run_conversion(further, parts.scheduler, rendition, uncounted, context.output, context.console);
    }
  }
  parts.rendition_warnings = rendition.warnings();
  if (parts.settings.info) {
    // The instruments of voices the rendition leaves out were never looked
    // up in the bank; the summary tells them all.
    const bool bank_read = parts.bank.is_open();
    if (bank_read) {
      parts.statistics.look_up_the_rest([&parts](const std::string& name) {
        InstrumentRecord record;
        return read_instrument(name, record, parts.bank) == BANK_OK;
      });
    }
    if (parts.settings.json) {
      parts.json_summary.emplace(parts.statistics, rendition, bank_read);
    } else {
      parts.summary = summary_text(parts.statistics, rendition, bank_read);
    }
  }
  return outcome;
}

// The conversion with context.audio: the audio rendition alone when the
// settings name no output file, else beside the rendition of the file;
// OutputNotWritten when the audio could not be written.
std::optional<FailureKind> convert_with_audio(const ConversionParts& parts, const RenditionContext& context);

// The first pass of a picture: the song read through to its end for the
// facts of the picture's layout, printing nothing, and then loaded again
// for the second pass. Nothing when the song is ready again.
std::optional<FailureKind> survey_song(const ConversionParts& parts, const RenditionContext& context,
                                       PictureFacts& facts);

// convert_through for a rendition that draws a picture with `setup`.
template <typename Rendition>
std::optional<FailureKind> convert_with_picture(const ConversionParts& parts, const RenditionContext& context,
                                                PictureSetup& setup);
extern template std::optional<FailureKind> convert_with_picture<PictureRendition<MdiRendition>>(
    const ConversionParts&, const RenditionContext&, PictureSetup&);
extern template std::optional<FailureKind> convert_with_picture<PictureRendition<GmRendition>>(
    const ConversionParts&, const RenditionContext&, PictureSetup&);

}  // namespace tuneweld
