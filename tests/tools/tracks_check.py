#!/usr/bin/python3
"""Checks a --tracks file against the --gm file of the same song, as mido reads them.

    tracks_check.py GM_FILE TRACKS_FILE

The --gm file must be of format 0 with one track; the --tracks file of
format 1 with the same division. Its first track holds no channel event;
every later track starts with its name, "Voice N" or "Voice N: NAME", the
voices in rising order, and holds channel events of one channel only and no
other meta event. Every track ends with its one End of track, at the tick of
the --gm file's. Merged back by time, the tracks' events (their names and
ends left out) equal the --gm file's: at every tick the same events, and in
the same order on every channel (on every key of a channel, for notes,
since the percussion voices share theirs).

On success it prints one line a track, "track I NAME channel=C" (channel
"-" for the first track), and exits 0; otherwise it prints every
problem found on standard error and exits 1. Run it with Debian's
/usr/bin/python3, which sees the packaged mido.
"""
import collections
import re
import sys

import mido

VOICE_NAME = re.compile(r"^Voice (\d+)(: .+)?$")


def timed(track):
    """The track's messages as (absolute tick, message)."""
    tick = 0
    out = []
    for message in track:
        tick += message.time
        out.append((tick, message))
    return out


def text(message):
    return str(message.copy(time=0))


def stream_key(message):
    """The stream whose order the merge keeps: a channel, or a key of one."""
    if not hasattr(message, "channel"):
        return ("meta",)
    if message.type in ("note_on", "note_off"):
        return (message.channel, message.note)
    return (message.channel,)


def check(gm_path, tracks_path):
    problems = []
    gm = mido.MidiFile(gm_path)
    split = mido.MidiFile(tracks_path)
    if gm.type != 0 or len(gm.tracks) != 1:
        problems.append("%s: not of format 0 with one track" % gm_path)
        return problems, []
    if split.type != 1:
        problems.append("%s: format %d, not 1" % (tracks_path, split.type))
    if split.ticks_per_beat != gm.ticks_per_beat:
        problems.append("division %d, not %d" % (split.ticks_per_beat, gm.ticks_per_beat))

    gm_events = timed(gm.tracks[0])
    if not gm_events or gm_events[-1][1].type != "end_of_track":
        problems.append("the --gm file does not end with End of track")
        return problems, []
    song_end = gm_events[-1][0]

    lines = []
    merged = []  # (tick, track index, message)
    last_voice = -1
    for index, track in enumerate(split.tracks):
        events = timed(track)
        where = "track %d" % (index + 1)
        ends = [tick for tick, m in events if m.type == "end_of_track"]
        if len(ends) != 1 or events[-1][1].type != "end_of_track":
            problems.append("%s: %d End of track, not one at its end" % (where, len(ends)))
        elif ends[0] != song_end:
            problems.append("%s: End of track at %d, the song ends at %d" % (where, ends[0], song_end))
        channels = {m.channel for _, m in events if hasattr(m, "channel")}
        body = [(tick, m) for tick, m in events if m.type != "end_of_track"]
        name = "-"
        if index == 0:
            if channels:
                problems.append("%s: channel events on %s" % (where, sorted(channels)))
        else:
            if not body or body[0][1].type != "track_name" or body[0][0] != 0:
                problems.append("%s: no name at its start" % where)
            else:
                name = body[0][1].name
                match = VOICE_NAME.match(name)
                if match is None:
                    problems.append("%s: the name %r names no voice" % (where, name))
                elif int(match.group(1)) <= last_voice:
                    problems.append("%s: voice %s after voice %d" % (where, match.group(1), last_voice))
                else:
                    last_voice = int(match.group(1))
                body = body[1:]
            if len(channels) != 1:
                problems.append("%s: channel events on %s, not one channel" % (where, sorted(channels)))
            others = {m.type for _, m in body if not hasattr(m, "channel")}
            if others:
                problems.append("%s: events of no channel: %s" % (where, sorted(others)))
        if index == 0:
            name = next((m.name for _, m in body if m.type == "track_name"), "-")
        lines.append("track %d %s channel=%s" % (index + 1, name, "-" if len(channels) != 1 else channels.pop()))
        merged += [(tick, index, m) for tick, m in body]

    merged.sort(key=lambda event: (event[0], event[1]))  # stable: each track's order kept
    expected = [(tick, m) for tick, m in gm_events if m.type != "end_of_track"]
    got = [(tick, m) for tick, _, m in merged]

    def by_tick(events):
        counts = collections.defaultdict(collections.Counter)
        for tick, m in events:
            counts[tick][text(m)] += 1
        return counts

    want_ticks, got_ticks = by_tick(expected), by_tick(got)
    for tick in sorted(set(want_ticks) | set(got_ticks)):
        if want_ticks[tick] != got_ticks[tick]:
            missing = want_ticks[tick] - got_ticks[tick]
            extra = got_ticks[tick] - want_ticks[tick]
            problems.append("tick %d: missing %s, extra %s" % (tick, dict(missing), dict(extra)))
            if len(problems) > 20:
                break

    def by_stream(events):
        streams = collections.defaultdict(list)
        for tick, m in events:
            streams[stream_key(m)].append((tick, text(m)))
        return streams

    want_streams, got_streams = by_stream(expected), by_stream(got)
    for key in sorted(set(want_streams) | set(got_streams), key=str):
        if want_streams[key] != got_streams[key]:
            problems.append("the order of %s differs" % (key,))
    return problems, lines


def main(argv):
    if len(argv) != 3:
        print("usage: tracks_check.py GM_FILE TRACKS_FILE", file=sys.stderr)
        return 2
    try:
        problems, lines = check(argv[1], argv[2])
    except Exception as error:  # every reader failure is a finding
        print("mido: %s: %s" % (type(error).__name__, error), file=sys.stderr)
        return 1
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        return 1
    sys.stdout.write("".join(line + "\n" for line in lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
