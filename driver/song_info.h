// The song summary of --info: what a song holds, as text or as JSON.
#pragma once

#include <nlohmann/json.hpp>

#include "driver/song_statistics.h"
#include "midi/gm_map.h"
#include "platform/console.h"

namespace tuneweld {

// The summary as lines of text. With `gm_programs` (the map of --gm), each
// instrument is told with the General MIDI program it gets, and each
// percussion voice with its drum key.
void print_info(const SongStatistics& statistics, platform::Console& console, const GmMap* gm_programs = nullptr);

// The summary as one JSON object.
nlohmann::ordered_json info_json(const SongStatistics& statistics, const GmMap* gm_programs = nullptr);

// `value` as JSON text. Names in songs are DOS bytes: what is not UTF-8 is
// replaced, never refused.
std::string json_text(const nlohmann::ordered_json& value);

}  // namespace tuneweld
