// The event scheduler: merges the streams of all eleven voices and the
// song's tempo track into one sequence in playing order, derives note ends
// from durations, skips rests and folds a volume change into the velocity of
// a note starting at its tick.
//
// The class is declared in scheduler_class.h; its per-event step, compiled
// into each caller, is defined in scheduler_step.h. Including this header
// gives both.
#pragma once

#include "song/scheduler_class.h"  // IWYU pragma: export
#include "song/scheduler_step.h"   // IWYU pragma: export
