// The song summary of --info: what a song holds, as text or as JSON.
#pragma once

#include <nlohmann/json.hpp>

#include "driver/song_statistics.h"
#include "platform/console.h"

namespace tuneweld {

// The summary as lines of text.
void print_info(const SongStatistics& statistics, platform::Console& console);

// The summary as one JSON object.
nlohmann::ordered_json info_json(const SongStatistics& statistics);

// `value` as JSON text. Names in songs are DOS bytes: what is not UTF-8 is
// replaced, never refused.
std::string json_text(const nlohmann::ordered_json& value);

}  // namespace tuneweld
