"""Prints the benchmark's figures from what bench/run left in its folder.

    python3 bench/figures.py <folder>

Reads the paired task-clock runs (typical.paired.tuneweld and .copy, the
same for large), the hyperfine exports (typical.json, large.json, corpus.json), the
system call summaries (*.strace), the traced writes (*.writes), the
/usr/bin/time reports (*.time.N), the songs, outputs and the CSV of the
large song's output.
"""
import datetime
import json
import os
import re
import statistics
import subprocess
import sys

TRACK_FRAMING = {"Header", "Start_track", "End_track", "End_of_file"}


def timings(folder, name):
    with open(os.path.join(folder, name + ".json")) as f:
        results = json.load(f)["results"]
    return {r["command"]: r for r in results}


def seconds(result):
    return result["mean"], result["stddev"]


def fmt_time(t):
    return f"{t * 1000:.1f} ms" if t < 10 else f"{t:.2f} s"


def syscalls(folder, song):
    """System calls by kind from strace -c: {name: calls}."""
    calls = {}
    with open(os.path.join(folder, song + ".strace")) as f:
        for line in f:
            parts = line.split()
            # % time, seconds, usecs/call, calls, [errors], syscall
            if len(parts) >= 5 and re.fullmatch(r"[\d.]+", parts[0]) and parts[-1] != "total":
                calls[parts[-1]] = int(parts[3])
    return calls


def write_calls(folder, song):
    """Write calls per descriptor and the bytes they wrote: {fd: [calls, bytes]}."""
    per_fd = {}
    pattern = re.compile(r"^(?:write|pwrite64|writev|pwritev)\((\d+),.*\)\s+=\s+(-?\d+)")
    with open(os.path.join(folder, song + ".writes")) as f:
        for line in f:
            m = pattern.match(line)
            if m:
                entry = per_fd.setdefault(int(m.group(1)), [0, 0])
                entry[0] += 1
                entry[1] += max(0, int(m.group(2)))
    return per_fd


def peak_rss_kib(folder, song):
    values = []
    run = 1
    while os.path.exists(os.path.join(folder, f"{song}.time.{run}")):
        with open(os.path.join(folder, f"{song}.time.{run}")) as f:
            m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", f.read())
            values.append(int(m.group(1)))
        run += 1
    return statistics.median(values)


def midi_events(folder, song):
    count = 0
    with open(os.path.join(folder, song + ".csv")) as f:
        for line in f:
            fields = [x.strip() for x in line.split(",")]
            if len(fields) >= 3 and fields[2] not in TRACK_FRAMING:
                count += 1
    return count


def parts(folder, song):
    """What bench/parts printed: {name: number}."""
    values = {}
    with open(os.path.join(folder, song + ".parts")) as f:
        for line in f:
            name, value = line.split()
            values[name] = float(value)
    return values


def paired(folder, song):
    """Medians in ms of the paired runs, and how many: (tuneweld, copy, runs)."""
    values = {}
    for side in ("tuneweld", "copy"):
        with open(os.path.join(folder, f"{song}.paired.{side}")) as f:
            values[side] = [float(line) for line in f if line.strip()]
    return statistics.median(values["tuneweld"]), statistics.median(values["copy"]), len(values["tuneweld"])


def size(folder, name):
    return os.path.getsize(os.path.join(folder, name))


def verdict(ok):
    return "met" if ok else "NOT met"


def main(folder):
    cores = os.cpu_count()
    cpu = ""
    try:
        out = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
        m = re.search(r"Model name:\s*(.+)", out)
        cpu = m.group(1).strip() if m else ""
    except OSError:
        pass
    print(f"# Tuneweld benchmark, {datetime.date.today().isoformat()}, {cores} cores ({cpu})")
    print()

    print("## Time against copying the bytes read and written (paired runs, medians of task-clock)")
    print()
    print("| Song | Read and written | cat song bank output > copy | tuneweld | tuneweld / copy |")
    print("|---|---|---|---|---|")
    copy_ratio = {}
    for song in ("typical", "large"):
        tw, copy, runs = paired(folder, song)
        copy_ratio[song] = tw / copy
        moved = size(folder, song + ".rol") + size(folder, song + ".bnk") + size(folder, song + ".mdi")
        print(f"| {song} | {moved} B | {copy:.2f} ms | {tw:.2f} ms | {tw / copy:.2f} |")
    print()
    print(f"{runs} runs of each, tuneweld and the copy alternating, pinned to one core.")
    print()

    print("## Time (mean ± standard deviation of hyperfine runs)")
    print()
    print("| Song | Input | Output | cat song > out | tuneweld | csvmidi -x | tuneweld / cat | tuneweld / csvmidi |")
    print("|---|---|---|---|---|---|---|---|")
    ratios = {}
    for song in ("typical", "large"):
        t = timings(folder, song)
        cat, cat_sd = seconds(t["cat"])
        tw, tw_sd = seconds(t["tuneweld"])
        peer, peer_sd = seconds(t["csvmidi"])
        ratios[song] = (tw / cat, tw / peer)
        print(f"| {song} | {size(folder, song + '.rol')} B | {size(folder, song + '.mdi')} B "
              f"| {fmt_time(cat)} ± {fmt_time(cat_sd)} | {fmt_time(tw)} ± {fmt_time(tw_sd)} "
              f"| {fmt_time(peer)} ± {fmt_time(peer_sd)} | {tw / cat:.2f} | {tw / peer:.3f} |")
    c = timings(folder, "corpus")
    cat, cat_sd = seconds(c["cat"])
    tw, tw_sd = seconds(c["tuneweld"])
    print()
    print("| Corpus of 1000 songs, one process each | cat | tuneweld | tuneweld / cat |")
    print("|---|---|---|---|")
    print(f"| {sum(size(folder, 'corpus/' + n) for n in os.listdir(os.path.join(folder, 'corpus')) if n.endswith('.rol'))} B in "
          f"| {fmt_time(cat)} ± {fmt_time(cat_sd)} | {fmt_time(tw)} ± {fmt_time(tw_sd)} | {tw / cat:.2f} |")
    print()
    for song in ("typical", "large"):
        with open(os.path.join(folder, song + ".peer-same")) as f:
            same = f.read().strip() == "same"
        print(f"csvmidi -x wrote {'the same bytes as' if same else 'OTHER bytes than'} tuneweld for the {song} song.")
    print()

    events = midi_events(folder, "large")
    large_time = timings(folder, "large")["tuneweld"]["mean"]
    print(f"Large song: {events} MIDI events written in {fmt_time(large_time)}: "
          f"{events / large_time / 1e6:.2f} million events per second.")
    print()

    print("## Where the large song's time goes (bench/parts, fastest of 10 runs)")
    print()
    p = parts(folder, "large")
    floor = timings(folder, "large")["cat"]["mean"] * 1000
    bank_ms = p["events_and_bank_ms"] - p["events_ms"]
    print("| Part | Time | / cat song > out |")
    print("|---|---|---|")
    print(f"| loading the song and taking its {p['events']:.0f} events from the scheduler, nothing written "
          f"| {p['events_ms']:.1f} ms | {p['events_ms'] / floor:.2f} |")
    print(f"| the same, with each of the {p['instrument_changes']:.0f} instrument changes looked up in the bank "
          f"| {p['events_and_bank_ms']:.1f} ms | {p['events_and_bank_ms'] / floor:.2f} |")
    print(f"| the bank look-ups alone (the difference): "
          f"{bank_ms * 1e6 / max(p['instrument_changes'], 1):.0f} ns per look-up "
          f"| {bank_ms:.1f} ms | {bank_ms / floor:.2f} |")
    print()

    print("## System calls of one conversion, by kind")
    print()
    calls = {song: syscalls(folder, song) for song in ("typical", "large")}
    kinds = sorted(set(calls["typical"]) | set(calls["large"]),
                   key=lambda k: -(calls["large"].get(k, 0) + calls["typical"].get(k, 0)))
    print("| System call | typical | large |")
    print("|---|---|---|")
    for k in kinds:
        print(f"| {k} | {calls['typical'].get(k, 0)} | {calls['large'].get(k, 0)} |")
    print(f"| total | {sum(calls['typical'].values())} | {sum(calls['large'].values())} |")
    print()

    print("## Writes")
    print()
    print("| Song | output bytes | write calls to the output | bytes per call | write calls to standard output |")
    print("|---|---|---|---|---|")
    per_call = {}
    for song in ("typical", "large"):
        fds = write_calls(folder, song)
        stdout_calls = fds.get(1, [0, 0])[0]
        out_calls = sum(v[0] for fd, v in fds.items() if fd > 2)
        out_bytes = size(folder, song + ".mdi")
        per_call[song] = out_bytes / max(out_calls, 1)
        print(f"| {song} | {out_bytes} | {out_calls} | {per_call[song]:.0f} | {stdout_calls} |")
    print()

    rss = {song: peak_rss_kib(folder, song) for song in ("typical", "large")}
    runs = len([n for n in os.listdir(folder) if n.startswith("large.time.")])
    print(f"## Peak resident memory (median of {runs} runs)")
    print()
    print("| typical | large | large / typical |")
    print("|---|---|---|")
    print(f"| {rss['typical']:.0f} KiB | {rss['large']:.0f} KiB | {rss['large'] / rss['typical']:.3f} |")
    print()

    print("## Targets")
    print()
    print(f"- large song within 4x of copying its bytes in and out: {copy_ratio['large']:.2f}x, "
          f"{verdict(copy_ratio['large'] <= 4)}")
    print(f"- typical song within 1.2x of copying its bytes in and out: {copy_ratio['typical']:.2f}x, "
          f"{verdict(copy_ratio['typical'] <= 1.2)}")
    print(f"- large song no slower than csvmidi: {ratios['large'][1]:.3f}x, {verdict(ratios['large'][1] <= 1)}")
    print(f"- at most one write call per 4 KiB of output: {min(per_call.values()):.0f} bytes per call at least, "
          f"{verdict(min(per_call.values()) >= 4096)}")
    print(f"- large song's peak memory within 10% of the typical song's: {rss['large'] / rss['typical']:.3f}, "
          f"{verdict(rss['large'] <= 1.1 * rss['typical'])}")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: figures.py <folder>")
    main(sys.argv[1])
