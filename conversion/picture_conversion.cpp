// The conversions that draw a picture: its survey and its second pass.
#include "conversion/conversion_run.h"

#include "song/load_song.h"

namespace tuneweld {

// Runs the whole song once through PictureSurvey to fill `facts`, then rewinds the song and loads
// it afresh, so that the drawing pass starts from the first event. A failed survey run is returned
// at once, without the rewind.
std::optional<FailureKind> survey_song(const ConversionParts& parts, const RenditionContext& context,
                                       PictureFacts& facts) {
  // A copy, so that the pass that follows keeps the caller's own verbose, quiet and info settings.
  RunSettings silent = parts.settings;
  silent.verbose = false;
  silent.quiet = true;
  silent.info = false;
  const RenditionContext survey_context{silent,         context.bank,   context.map, context.song_path,
                                        context.output, context.console};
  PictureSurvey survey(survey_context, facts);
  SongStatistics statistics;
  if (std::optional<FailureKind> failed =
          run_conversion(silent, parts.scheduler, survey, statistics, context.output, context.console)) {
    return failed;
  }
  // The survey run has moved the scheduler through the song, so it is replaced before the song is
  // loaded again from offset 0. A load that returns 0 counts as a failure.
  parts.scheduler = Scheduler();
  if (!parts.song.handle.seek(0) || load_song(parts.song, parts.scheduler, parts.window_memory) == 0) {
    return FailureKind::SongNotRead;
  }
  return std::nullopt;
}

template <typename Rendition>
std::optional<FailureKind> convert_with_picture(const ConversionParts& parts, const RenditionContext& context,
                                                PictureSetup& setup) {
  return convert_through<Rendition>(parts, context, setup);
}

// The template's body is in this source file, so a rendition used from another one needs its
// instantiation here, or the program does not link.
template std::optional<FailureKind> convert_with_picture<PictureRendition<MdiRendition>>(const ConversionParts&,
                                                                                          const RenditionContext&,
                                                                                          PictureSetup&);
template std::optional<FailureKind> convert_with_picture<PictureRendition<GmRendition>>(const ConversionParts&,
                                                                                         const RenditionContext&,
                                                                                         PictureSetup&);

}  // namespace tuneweld
