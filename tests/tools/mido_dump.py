#!/usr/bin/python3
"""Prints a Standard MIDI File as the mido library reads it, one line a message.

    mido_dump.py FILE

The first line is the header: "header type=F ticks_per_beat=D tracks=N".
Each track starts with the line "track", followed by one line per message:
its delta time, its type, its channel if it has one and its other fields
in alphabetical order, for example

    0 note_on channel=0 note=60 velocity=127
    420 pitchwheel channel=2 pitch=-8192
    0 set_tempo tempo=500000
    0 sequencer_specific data=[00 00 3F 00 02 01]
    0 end_of_track

Numbers are decimal; byte sequences are upper-case hex in brackets. The file
is read in mido's strict mode, so a data byte above 127 is an error. On any
error the script prints it on standard error and exits with status 1.

Run it with Debian's /usr/bin/python3, which sees the packaged mido.
"""
import sys

import mido


def field_text(value):
    if isinstance(value, (list, tuple, bytes, bytearray)):
        return "[" + " ".join("%02X" % b for b in value) + "]"
    return str(value)


def message_line(message):
    fields = message.dict()
    words = [str(fields.pop("time")), fields.pop("type")]
    names = sorted(fields, key=lambda name: (name != "channel", name))
    words += ["%s=%s" % (name, field_text(fields[name])) for name in names]
    return " ".join(words)


def main(argv):
    if len(argv) != 2:
        print("usage: mido_dump.py FILE", file=sys.stderr)
        return 2
    try:
        song = mido.MidiFile(argv[1])
    except Exception as error:  # every reader failure is a finding
        print("mido: %s: %s" % (type(error).__name__, error), file=sys.stderr)
        return 1
    lines = ["header type=%d ticks_per_beat=%d tracks=%d"
             % (song.type, song.ticks_per_beat, len(song.tracks))]
    for track in song.tracks:
        lines.append("track")
        lines += [message_line(message) for message in track]
    sys.stdout.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
