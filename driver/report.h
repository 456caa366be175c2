// The report of a run: every line the program prints in its own name
// ("tuneweld: ..."), the failure messages of standard output, and the exit
// statuses. Names from files and from the command line are shown in their
// printable form, so that no byte of them reaches the terminal as a control.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/gm_map.h"
#include "driver/failure.h"
#include "platform/console.h"

namespace tuneweld {

inline constexpr int EXIT_CONVERTED = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// Where a run's lines go: `texts` is the standard output of the run's texts
// (the failure messages among them), `errors` standard error.
class Report {
 public:
  Report(platform::Console& texts, platform::Console& errors) : texts_(texts), errors_(errors) {}

  // A command line that cannot be run: "tuneweld: LINE".
  void refused(std::string_view line);
  // "tuneweld: warning: LINE" for each line, in one write: standard error is
  // not buffered, and a song may have a warning for each of its voices.
  void warnings(const std::vector<std::string>& lines);
  // The bank that the summary of `song` goes without, for `failure`.
  void bank_unread(std::string_view song, const Failure& failure);
  // The synthesizer of --render that could not be made (no module, no
  // SoundFont): the run stops before anything is opened.
  void synth_refused(std::string_view line);
  // The same about the song `song`: "tuneweld: SONG: warning: LINE".
  void song_warnings(std::string_view song, const std::vector<std::string>& lines);
  // The map file that stopped the run before anything was opened.
  void map_refused(const GmMapError& error);
  // The picture module that a PNG picture needs and that cannot be loaded:
  // `error` tells what was tried.
  void picture_module_missing(const std::string& error);
  // A failed run of the song `song`: its fixed message (on standard error
  // when standard output holds nothing but JSON), then on standard error
  // "tuneweld: PATH: REASON" when the failure is the song's own, else
  // "tuneweld: SONG: PATH: REASON".
  void failure(const Failure& failure, bool json, std::string_view song);
  // The reason of `failure` as the closing line of several songs tells it.
  static std::string failure_reason(const Failure& failure);
  // A song of --each that is not converted, because its output is that of
  // an earlier song.
  void output_taken(const std::string& song, const std::string& output, const std::string& earlier_song);
  static std::string output_taken_reason(const std::string& output, const std::string& earlier_song);
  // A song of --each that is the file of an earlier song, converted (or, for
  // the summaries, read) with it.
  void same_song(const std::string& song, const std::string& earlier_song, bool summaries);
  static std::string same_song_reason(const std::string& earlier_song);
  // "SONG:" on the texts, before the progress of each song of --each.
  void song_heading(const std::string& song);
  // The closing line of --each: `done` of `songs` converted (or, for the
  // summaries, read), with the reasons of the songs that failed.
  struct SongFailure {
    std::string path;
    std::string reason;
  };
  void each_closing(bool summaries, int done, std::size_t songs, const std::vector<SongFailure>& failures);

  platform::Console& texts() { return texts_; }

 private:
  void say(std::string_view line);  // "tuneweld: LINE" on standard error

  platform::Console& texts_;
  platform::Console& errors_;
};

}  // namespace tuneweld
