// One conversion of a loaded song through a rendition, with what the run
// keeps of it: the rendition's warnings and, with settings.info, the
// summary. Shared by the engine (conversion/conversion.cpp) and the audio
// renditions (conversion/audio_conversion.cpp), each of which compiles its
// own renditions' loops apart.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "common/run_settings.h"
#include "conversion/conversion_loop.h"
#include "conversion/failure_kind.h"
#include "conversion/rendition.h"
#include "conversion/song_statistics.h"
#include "conversion/song_summary.h"
#include "platform/console.h"
#include "platform/file.h"
#include "song/scheduler.h"

namespace tuneweld {

// The parts of a conversion that a run through a rendition reads and fills.
struct ConversionParts {
  const RunSettings& settings;
  BankHandle& bank;
  Scheduler& scheduler;
  SongStatistics& statistics;
  std::vector<std::string>& rendition_warnings;
  std::string& summary;
};

template <typename Rendition>
std::optional<FailureKind> convert_through(const ConversionParts& parts, const RenditionContext& context) {
  Rendition rendition(context);
  const std::optional<FailureKind> outcome = run_conversion(parts.settings, parts.scheduler, rendition,
                                                            parts.statistics, context.output, context.console);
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

// The conversion with context.audio: the audio rendition alone when the
// settings name no output file, else beside the rendition of the file;
// OutputNotWritten when the audio could not be written.
std::optional<FailureKind> convert_with_audio(const ConversionParts& parts, const RenditionContext& context);

}  // namespace tuneweld
