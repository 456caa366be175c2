// Times the two parts of a conversion that cost the most, on their own:
//
//   parts <song.rol> <bank.bnk> [runs]
//
// "events": the song is loaded and every event is taken from the scheduler,
// nothing is encoded or written. "events + bank": the same, and each
// instrument change is also looked up in the bank and its record read, as
// the converter does. Both read their files through the program's own file
// layer, opened afresh for every run; the figure is the fastest of the runs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bank/bank.h"
#include "song/load_song.h"
#include "song/scheduler.h"

namespace {

struct Walk {
  double milliseconds = 0;
  long events = 0;
  long instrument_changes = 0;
  long found = 0;
};

// One pass over the song; with `bank`, every instrument change is looked up.
bool walk(const char* song_path, tuneweld::BankHandle* bank, Walk& result) {
  const auto start = std::chrono::steady_clock::now();
  tuneweld::SongFile song;
  song.path = song_path;
  song.handle = platform::File::open(song.path, platform::File::Mode::ReadOnly);
  tuneweld::Scheduler scheduler;
  if (!song.handle.is_open() || tuneweld::load_song(song, scheduler) == 0) return false;

  Walk counted;
  tuneweld::ScheduledEvent event;
  while (scheduler.next_event(event) != tuneweld::EventKind::End) {
    ++counted.events;
    if (event.kind != tuneweld::EventKind::Instrument || event.instrument == nullptr) continue;
    ++counted.instrument_changes;
    if (bank != nullptr) {
      tuneweld::InstrumentRecord record;
      if (tuneweld::read_instrument(event.instrument->name(), record, *bank) == tuneweld::BANK_OK) {
        ++counted.found;
      }
    }
  }
  const auto end = std::chrono::steady_clock::now();
  counted.milliseconds = std::chrono::duration<double, std::milli>(end - start).count();
  result = counted;
  return !scheduler.read_failed();
}

// The fastest of `runs` passes.
bool fastest(const char* song_path, const char* bank_path, int runs, Walk& best) {
  for (int run = 0; run < runs; ++run) {
    tuneweld::BankHandle bank;
    if (bank_path != nullptr && tuneweld::open_bank(bank_path, 0, bank) != tuneweld::BANK_OK) return false;
    Walk result;
    if (!walk(song_path, bank_path != nullptr ? &bank : nullptr, result)) return false;
    if (run == 0 || result.milliseconds < best.milliseconds) best = result;
    if (bank_path != nullptr) tuneweld::close_bank(bank);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: parts <song.rol> <bank.bnk> [runs]\n");
    return 2;
  }
  const int runs = argc > 3 ? std::atoi(argv[3]) : 10;
  Walk events;
  Walk with_bank;
  if (!fastest(argv[1], nullptr, runs, events) || !fastest(argv[1], argv[2], runs, with_bank)) {
    std::fprintf(stderr, "parts: %s or %s could not be read\n", argv[1], argv[2]);
    return 1;
  }
  std::printf("events %ld\n", events.events);
  std::printf("instrument_changes %ld\n", events.instrument_changes);
  std::printf("instruments_found %ld\n", with_bank.found);
  std::printf("events_ms %.1f\n", events.milliseconds);
  std::printf("events_and_bank_ms %.1f\n", with_bank.milliseconds);
  return 0;
}
