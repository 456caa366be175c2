// The lines of the run's report.
#include "driver/report.h"

#include "common/name_field.h"
#include "platform/whole_file.h"

namespace tuneweld {

namespace {

std::string shown(std::string_view name) { return printable(name); }

// Only CannotRead draws on the system's error number. The limits in the other texts are plain
// words, so they do not follow a change made where the map is read.
std::string map_problem(const GmMapError& error) {
  switch (error.problem) {
    case GmMapProblem::CannotRead:
      return platform::error_text(error.system_error);
    case GmMapProblem::NotPlainFile:
      return "not a plain file";
    case GmMapProblem::TooLarge:
      return "larger than 1 MiB, too large for a map";
    case GmMapProblem::ZeroByte:
      return "holds a zero byte";
    case GmMapProblem::NameTooLong:
      return "name longer than 9 characters";
    case GmMapProblem::StarInsideName:
      return "'*' may only end a name";
    case GmMapProblem::NoProgram:
      return "no program after the name";
    case GmMapProblem::BadProgram:
      return "program must be a number from 1 to 128";
    case GmMapProblem::ExtraWords:
      return "more than a name and a program";
  }
  return "";  // not reached: the value is always one of the problems
}

}  // namespace

// The view is copied because %s needs a terminating zero, which a string_view does not promise.
// The line is passed as an argument, never as the format, so a "%" in a file name prints as
// itself.
void Report::say(std::string_view line) { errors_.print("tuneweld: %s\n", std::string(line).c_str()); }

void Report::refused(std::string_view line) { say(line); }

void Report::warnings(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "tuneweld: warning: " + line + "\n";
  // An empty list prints nothing at all.
  if (!text.empty()) errors_.print("%s", text.c_str());
}

// The bank's path goes inside the warning text, since song_warnings puts the song's name in front
// of it.
void Report::bank_unread(std::string_view song, const Failure& failure) {
  song_warnings(song, {shown(failure.path) + ": " + reason_of(failure) + "; the summary is made without the bank"});
}
void Report::synth_refused(std::string_view line) { say(line); }
void Report::song_warnings(std::string_view song, const std::vector<std::string>& lines) {
  const std::string prefix = "tuneweld: " + shown(song) + ": warning: ";
  std::string text;
  for (const std::string& line : lines) text += prefix + line + "\n";
  if (!text.empty()) errors_.print("%s", text.c_str());
}

void Report::map_refused(const GmMapError& error) {
  std::string line = shown(error.path) + ": ";
  // A line of 0 means that the problem concerns the whole file, such as one that cannot be read,
  // and no line is told.
  if (error.line > 0) line += "line " + std::to_string(error.line) + ": ";
  say(line + map_problem(error));
}

void Report::failure(const Failure& failure, bool json, std::string_view song) {
  // Standard output holds nothing but the JSON when it is asked for.
  platform::Console& messages = json ? errors_ : texts_;
  messages.print("%s", message_of(failure.kind));
  // Flushed before the detail line, so that the fixed message comes first when both streams end in
  // the same place.
  messages.flush();
  // For a failure of the song's own file, the path already names the song, so it is not told
  // twice.
  const std::string about = file_of(failure.kind) == RunFile::Song ? "" : shown(song) + ": ";
  say(about + shown(failure.path) + ": " + reason_of(failure));
}

// The closing line puts the song's path before each reason, so a path is added here only for the
// bank or an output.
std::string Report::failure_reason(const Failure& failure) {
  const std::string reason = reason_of(failure);
  return file_of(failure.kind) == RunFile::Song ? reason : shown(failure.path) + ": " + reason;
}

std::string Report::output_taken_reason(const std::string& output, const std::string& earlier_song) {
  return "its output " + shown(output) + " is that of " + shown(earlier_song);
}

// The reason comes from output_taken_reason, which the caller also uses for the closing line, so
// both tell it in the same words.
void Report::output_taken(const std::string& song, const std::string& output, const std::string& earlier_song) {
  say(shown(song) + ": not converted: " + output_taken_reason(output, earlier_song));
}

std::string Report::same_song_reason(const std::string& earlier_song) {
  return "the same file as " + shown(earlier_song);
}

void Report::same_song(const std::string& song, const std::string& earlier_song, bool summaries) {
  say(shown(song) + ": " + same_song_reason(earlier_song) + (summaries ? ", read once" : ", converted once"));
}

void Report::song_heading(const std::string& song) { texts_.print("%s:\n", shown(song).c_str()); }

// The plural follows the total, not the count done: "converted 0 of 1 song", "read 1 of 3 songs".
// Failures follow in the order given, as in "; failed: A.ROL (reason), B.ROL (reason)".
void Report::each_closing(bool summaries, int done, std::size_t songs, const std::vector<SongFailure>& failures) {
  std::string line = std::string(summaries ? "read " : "converted ") + std::to_string(done) + " of " +
                     std::to_string(songs) + " song" + (songs == 1 ? "" : "s");
  for (std::size_t i = 0; i < failures.size(); ++i) {
    line += (i == 0 ? "; failed: " : ", ") + shown(failures[i].path) + " (" + failures[i].reason + ")";
  }
  say(line);
}

void Report::picture_module_missing(const std::string& error) {
  say("a PNG picture needs the picture module, which cannot be loaded: " + printable(error) +
      " (an SVG picture needs no module)");
}

}  // namespace tuneweld
