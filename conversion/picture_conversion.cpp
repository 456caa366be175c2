// The conversions that draw a picture: its survey and its second pass.
#include "conversion/conversion_run.h"

#include "song/load_song.h"

namespace tuneweld {

std::optional<FailureKind> survey_song(ConversionParts& parts, const GmMap& map, SongFile& song,
                                       std::size_t window_memory, platform::File& output, PictureFacts& facts) {
  RunSettings silent = parts.settings;
  silent.verbose = false;
  silent.quiet = true;
  silent.info = false;
  const RenditionContext context{silent, parts.bank, map, song.path, output, parts.console};
  PictureSurvey survey(context, facts);
  SongStatistics statistics;
  if (std::optional<FailureKind> failed =
          run_conversion(silent, parts.scheduler, survey, statistics, output, parts.console)) {
    return failed;
  }
  parts.scheduler = Scheduler();
  if (!song.handle.seek(0) || load_song(song, parts.scheduler, window_memory) == 0) return FailureKind::SongNotRead;
  return std::nullopt;
}

template <typename Rendition>
std::optional<FailureKind> convert_with_picture(ConversionParts& parts, const RenditionContext& context,
                                                PictureSetup& setup) {
  return convert_through<Rendition>(parts, context, setup);
}

template std::optional<FailureKind> convert_with_picture<PictureRendition<MdiRendition>>(ConversionParts&,
                                                                                          const RenditionContext&,
                                                                                          PictureSetup&);
template std::optional<FailureKind> convert_with_picture<PictureRendition<GmRendition>>(ConversionParts&,
                                                                                         const RenditionContext&,
                                                                                         PictureSetup&);

}  // namespace tuneweld
