// The song summary of --info: what a song holds, as text or as JSON, from
// the counts of the song statistics and the facts of the rendition that
// counted them.
#pragma once

#include <string>

#include "conversion/rendition.h"
#include "conversion/song_statistics.h"

namespace tuneweld {

// The summary as lines of text, each ending in a line feed.
std::string summary_text(const SongStatistics& statistics, const RenditionFacts& rendition);

// The summary as the text of one JSON object, without a final line feed.
// Names in songs are DOS bytes: what is not UTF-8 is replaced, never refused.
std::string summary_json(const SongStatistics& statistics, const RenditionFacts& rendition);

}  // namespace tuneweld
