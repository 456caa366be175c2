// Taking events from the track streams, and the note each voice sounds.
//
// A pointer into a chunk buffer stays valid until the next take from the same
// stream; the note that take_note gives until the next take_note of any
// voice; a SoundingNote always.
//
// A chunk that cannot be read (a song cut short after loading) ends its
// stream: the take gives null, the stream is exhausted from then on, and
// reader.read_failed records that the song was not read whole. A note chunk
// that ends before the track's next note (the file has changed since it was
// loaded) ends the note stream the same way, after the note just taken.
#pragma once

#include "common/records.h"
#include "song/song_reader.h"

namespace tuneweld {

const InstrumentEvent* take_instrument_event(SongReader& reader, VoiceCursor& cursor);
const ValueEvent* take_volume_event(SongReader& reader, VoiceCursor& cursor);
const ValueEvent* take_pitch_event(SongReader& reader, VoiceCursor& cursor);
// The tempo track is voice 0's.
const ValueEvent* take_tempo_event(SongReader& reader);
const NoteEvent* take_note(SongReader& reader, VoiceCursor& cursor);

// Starts `note` on `voice`, with the velocity of the voice's current volume
// (volume_level).
const SoundingNote* start_note(SongReader& reader, const NoteEvent& note, int voice);
const SoundingNote* sounding_note(const SongReader& reader, int voice);

}  // namespace tuneweld
