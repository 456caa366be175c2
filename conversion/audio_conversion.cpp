// The conversions that render audio, compiled apart from the engine's own
// renditions so that their loops do not change how those are compiled.
#include "conversion/audio_rendition.h"
#include "conversion/conversion_run.h"
#include "conversion/gm_rendition.h"
#include "conversion/mdi_rendition.h"

namespace tuneweld {

std::optional<FailureKind> convert_with_audio(const ConversionParts& parts, const RenditionContext& context) {
  std::optional<FailureKind> outcome;
  if (!parts.settings.output_file_name) {
    outcome = convert_through<AudioRendition>(parts, context);
  } else {
    switch (parts.settings.rendition) {
      case RenditionKind::Mdi:
        outcome = convert_through<WithAudio<MdiRendition>>(parts, context);
        break;
      case RenditionKind::GeneralMidi:
        outcome = convert_through<WithAudio<GmRendition>>(parts, context);
        break;
      case RenditionKind::GeneralMidiTracks:
        // Refused by the command line: a file of tracks is written a voice a
        // run, and the audio is made in one.
        outcome = FailureKind::OutputNotWritten;
        break;
    }
  }
  if (!outcome && context.audio->failed) outcome = FailureKind::OutputNotWritten;
  return outcome;
}

}  // namespace tuneweld
