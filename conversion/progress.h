// What a conversion shows while it runs: the measure it has reached and, in
// the trace, the tick of each event; the same for the MDI and the General
// MIDI renditions.
#pragma once

#include <cstdint>

#include "common/run_settings.h"
#include "platform/console.h"

namespace tuneweld {

class Progress {
 public:
  Progress(const RunSettings& settings, platform::Console& console)
      : console_(console),
        verbose_(settings.verbose),
        // Off when asked, and when the MIDI file itself goes to standard
        // output; the trace is printed when asked, whatever else.
        shown_(settings.verbose || !(settings.quiet || settings.output_to_standard_output)),
        ticks_per_measure_(static_cast<int32_t>(settings.ticks_per_beat) *
                           static_cast<int32_t>(settings.beats_per_measure)) {}

  // Called with the tick of every event handed out, End included: shows the
  // measure when it differs from the one shown last (a jump over several
  // shows only the new one), then, in the trace, the tick.
  void at(int16_t tick) {
    // The measure can only change with the tick, and most events share one.
    if (tick != measured_tick_) {
      measured_tick_ = tick;
      const int32_t measure = ticks_per_measure_ > 0 ? tick / ticks_per_measure_ : 0;
      if (measure != last_measure_ && shown_) {
        last_measure_ = measure;
        if (verbose_) {
          console_.print("\nMeasure %d: \n", measure + 1);
        } else {
          console_.print("\rMeasure %d   \r", measure + 1);
          console_.show();
        }
      }
    }
    if (verbose_) console_.print("t=%d ", tick);
  }

  // Closes the progress line once the track is complete.
  void close() {
    if (!shown_) return;
    console_.print("\n");
    console_.flush();
  }

 private:
  platform::Console& console_;
  bool verbose_;
  bool shown_;
  int32_t ticks_per_measure_;
  int32_t last_measure_ = -1;
  int32_t measured_tick_ = -1;  // the tick last_measure_ was found for; none yet
};

}  // namespace tuneweld
