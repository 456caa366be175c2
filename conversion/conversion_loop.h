// The conversion loop: the scheduler's events, one at a time, through a
// rendition into its output, counted by the song statistics.
#pragma once

#include <cstdint>
#include <optional>

#include "common/run_settings.h"
#include "conversion/failure_kind.h"
#include "conversion/progress.h"
#include "conversion/song_statistics.h"
#include "platform/console.h"
#include "platform/file.h"
#include "song/scheduler.h"
#include "song/scheduler_step.h"

namespace tuneweld {

// The outcome of a conversion that reached the end of its track: SongNotRead
// when a chunk of the song could not be read, OutputNotWritten when the
// output could not be written whole, nothing when it converted.
inline std::optional<FailureKind> conversion_outcome(const Scheduler& scheduler, const platform::File& output) {
  if (scheduler.read_failed()) return FailureKind::SongNotRead;
  if (output.write_failed()) return FailureKind::OutputNotWritten;
  return std::nullopt;
}

// Runs the whole song through `rendition`, which has not begun its output,
// printing the progress (or the trace) on `console`. `settings` and
// `scheduler` are as a successful load left them.
template <typename Rendition>
std::optional<FailureKind> run_conversion(const RunSettings& settings, Scheduler& scheduler, Rendition& rendition,
                                          SongStatistics& statistics, const platform::File& output,
                                          platform::Console& console) {
  statistics.begin(settings, rendition);
  Progress progress(settings, console);
  rendition.begin(scheduler.tracks());

  // The output ticks of events that write nothing go to the next event that
  // is written, so every written event keeps its place in time.
  int32_t carried = 0;
  ScheduledEvent event;
  for (;;) {
    const EventKind kind = scheduler.next_event(event);

    progress.at(scheduler.last_time());
    if (kind == EventKind::End) {
      statistics.end(scheduler);
      break;
    }

    const int32_t delta = rendition.output_delta(event, scheduler.last_time());
    const bool left_out = !rendition.writes_voice(event.voice);
    statistics.event(event, delta, left_out);
    const int32_t due = carried + delta;
    const bool written = !left_out && event.has_data() && rendition.write(event, due, statistics);
    carried = written ? 0 : due;
  }

  rendition.finish(scheduler, carried);
  progress.close();
  return conversion_outcome(scheduler, output);
}

}  // namespace tuneweld
