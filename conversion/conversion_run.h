// One conversion of a loaded song through a rendition, and what it leaves:
// the rendition's warnings and, with settings.info, the song's summary.
//
// The renditions that draw a picture are run from a translation unit of
// their own (conversion/picture_conversion.cpp), so that the conversion loop
// of the MDI and General MIDI renditions is compiled as it is without them:
// the rendition's write, called from the loop alone, is inlined there.
#pragma once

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
#include "song/scheduler.h"
#include "song/song_file.h"

namespace tuneweld {

// What a conversion reads and fills in.
struct ConversionParts {
  const RunSettings& settings;
  BankHandle& bank;
  Scheduler& scheduler;
  SongStatistics& statistics;
  std::vector<std::string>& rendition_warnings;
  std::string& summary;
  const platform::File& output;
  platform::Console& console;
};

// Runs the song through a `Rendition` made from `context` and `made`.
template <typename Rendition, typename... Made>
std::optional<FailureKind> convert_through(ConversionParts& parts, const RenditionContext& context, Made&... made) {
  Rendition rendition(context, made...);
  const std::optional<FailureKind> outcome =
      run_conversion(parts.settings, parts.scheduler, rendition, parts.statistics, parts.output, parts.console);
  parts.rendition_warnings = rendition.warnings();
  if (parts.settings.info) {
    // The instruments of voices the rendition leaves out were never looked
    // up in the bank; the summary tells them all.
    parts.statistics.look_up_the_rest([&parts](const std::string& name) {
      InstrumentRecord record;
      return read_instrument(name, record, parts.bank) == BANK_OK;
    });
    parts.summary = parts.settings.json ? summary_json(parts.statistics, rendition)
                                        : summary_text(parts.statistics, rendition);
  }
  return outcome;
}

// The first pass of a picture: the song read through to its end for the
// facts of the picture's layout, printing nothing, and then loaded again
// for the second pass. Nothing when the song is ready again.
std::optional<FailureKind> survey_song(ConversionParts& parts, const GmMap& map, SongFile& song,
                                       std::size_t window_memory, platform::File& output, PictureFacts& facts);

// convert_through for a rendition that draws a picture with `setup`.
template <typename Rendition>
std::optional<FailureKind> convert_with_picture(ConversionParts& parts, const RenditionContext& context,
                                                PictureSetup& setup);
extern template std::optional<FailureKind> convert_with_picture<PictureRendition<MdiRendition>>(
    ConversionParts&, const RenditionContext&, PictureSetup&);
extern template std::optional<FailureKind> convert_with_picture<PictureRendition<GmRendition>>(
    ConversionParts&, const RenditionContext&, PictureSetup&);

}  // namespace tuneweld
