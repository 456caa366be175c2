// The song summary of --info: what a song holds, as text or as JSON, from
// the counts of the song statistics and the facts of the rendition that
// counted them.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "conversion/rendition.h"
#include "conversion/song_statistics.h"

namespace tuneweld {

// The summary as lines of text, each ending in a line feed. Without a bank
// (`bank_read` false) no instrument is told as held by the bank or not.
std::string summary_text(const SongStatistics& statistics, const RenditionFacts& rendition, bool bank_read);

// The summary as one JSON object: made when the song has been read, while
// the rendition that counted it is at hand, and told once the run knows
// whether the song converted whole.
class JsonSummary {
 public:
  // Of a song of which nothing was read: its file alone.
  explicit JsonSummary(std::string file);
  // Of what `statistics` counted; without a bank (`bank_read` false),
  // "in_bank" is null.
  JsonSummary(const SongStatistics& statistics, const RenditionFacts& rendition, bool bank_read);

  // The text of the object, without a final line feed: "complete" true when
  // there is no `error`, otherwise false with the failure's detail in
  // "error". Names in songs are DOS bytes: what is not UTF-8 is replaced,
  // never refused.
  std::string text(const std::optional<std::string>& error) const;

 private:
  nlohmann::ordered_json object_;
};

}  // namespace tuneweld
