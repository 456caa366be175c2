#!/usr/bin/python3
"""The differential harness: runs two builds of tuneweld over the same cases
and compares what each leaves behind. See scripts/differential for usage."""
import argparse
import concurrent.futures
import hashlib
import json
import os
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import threading

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-diff")

GROUPS = ["example", "corpus", "fuzz", "broken"]
# The arguments each mode adds after the case's own.
MODES = {
    "plain": [],
    "p": ["/P"],
    "r": ["/R12"],
    "onew": ["/Oout.mdi"],
    "oold": ["/Oout.mdi"],
}
MODE_ORDER = list(MODES)
# What out.mdi holds before an "oold" run.
EXISTING_OUTPUT = b"an existing output, not a MIDI file\r\n\x00\xff"
FUZZ_TARGETS = ["fuzz_convert", "fuzz_bank_search"]
CASES_FORMAT = 1


def fail(message, status=2):
    print(f"differential: {message}", file=sys.stderr)
    sys.exit(status)


def build_tools(jobs):
    """Builds the case generator and the stress-song generator into build-diff/."""
    log = os.path.join(BUILD, "build.log")
    os.makedirs(BUILD, exist_ok=True)
    with open(log, "wb") as out:
        steps = [
            ["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release", "-DTUNEWELD_BENCH=ON",
             "-DTUNEWELD_TESTS=ON"],
            ["cmake", "--build", BUILD, f"-j{jobs}", "--target", "diff_cases", "make_stress"],
        ]
        for step in steps:
            if subprocess.run(step, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL).returncode != 0:
                with open(log, errors="replace") as text:
                    sys.stderr.write(text.read()[-4000:])
                fail(f"building the case generators failed (log: {log})")
    return os.path.join(BUILD, "tests", "diff_cases"), os.path.join(BUILD, "bench", "make_stress")


def fuzz_folders():
    """The folders of packed fuzz inputs, each with its target: the committed
    seeds, $DIFF_FUZZ_DIRS (each folder named after its target), and the
    scratch corpora of build-fuzz/."""
    folders = [(os.path.join(ROOT, "fuzz", "corpus", t), t) for t in FUZZ_TARGETS]
    extra = os.environ.get("DIFF_FUZZ_DIRS")
    if extra is None:
        extra_dirs = [os.path.join("/work/fuzz-corpora", t) for t in FUZZ_TARGETS]
    else:
        extra_dirs = [d for d in extra.replace(":", " ").split() if d]
    for d in extra_dirs:
        target = os.path.basename(os.path.normpath(d))
        if target not in FUZZ_TARGETS:
            fail(f"fuzz folder {d}: its name must be one of {', '.join(FUZZ_TARGETS)}")
        folders.append((os.path.abspath(d), target))
    folders += [(os.path.join(ROOT, "build-fuzz", "corpus", t), t) for t in FUZZ_TARGETS]
    return [(d, t) for d, t in folders if os.path.isdir(d)]


def fuzz_inputs():
    """Every fuzz input file, as (target, path), and a fingerprint of the list."""
    inputs = []
    for folder, target in fuzz_folders():
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            try:
                if not name.startswith(".") and os.path.isfile(path):
                    inputs.append((target, path, os.path.getsize(path)))
            except FileNotFoundError:
                pass
    listing = "\n".join(f"{t}\t{p}\t{n}" for t, p, n in inputs)
    return [(t, p) for t, p, _ in inputs], hashlib.sha256(listing.encode()).hexdigest()


def run_tool(command, stdin_text=None):
    result = subprocess.run(command, input=stdin_text, capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"{' '.join(command)} failed:\n{result.stderr}")
    return result.stdout


def read_case_folder(cases_dir, relative, case_id, group, what=""):
    folder = os.path.join(cases_dir, relative)
    with open(os.path.join(folder, "args"), encoding="utf-8", errors="surrogateescape") as f:
        args = f.read().splitlines()
    files_dir = os.path.join(relative, "files")
    files = sorted(os.listdir(os.path.join(cases_dir, files_dir)))
    return {"id": case_id, "group": group, "dir": files_dir, "files": files, "args": args, "what": what}


def generate_fuzz(cases_dir, diff_cases, inputs):
    """Splits every fuzz input into a case; inputs with the same bytes are one case."""
    fuzz_dir = os.path.join(cases_dir, "fuzz")
    shutil.rmtree(fuzz_dir, ignore_errors=True)
    cases = []
    for target in FUZZ_TARGETS:
        seen, names, lines = set(), set(), []
        for t, path in inputs:
            if t != target:
                continue
            try:
                with open(path, "rb") as f:
                    digest = hashlib.sha1(f.read()).hexdigest()
            except FileNotFoundError:  # a fuzzer running on the folder removed it
                continue
            if digest in seen:
                continue
            seen.add(digest)
            name = os.path.basename(path)
            if name in names or "\t" in name or "\n" in name:
                name = digest
            names.add(name)
            lines.append(f"{name}\t{path}\n")
        out = os.path.join(fuzz_dir, target)
        os.makedirs(out, exist_ok=True)
        run_tool([diff_cases, target, out], "".join(lines))
        short = target.removeprefix("fuzz_")
        for line in lines:
            name = line.split("\t", 1)[0]
            cases.append(read_case_folder(cases_dir, os.path.join("fuzz", target, name), f"fuzz/{short}/{name}",
                                          "fuzz"))
    return cases


def generate_cases(cases_dir, diff_cases, make_stress):
    os.makedirs(cases_dir, exist_ok=True)
    cases = []

    example = os.path.join(cases_dir, "example", "files")
    os.makedirs(example, exist_ok=True)
    for name in ("example.rol", "example.bnk"):
        shutil.copyfile(os.path.join(ROOT, "examples", name), os.path.join(example, name))
    cases.append({"id": "example", "group": "example", "dir": "example/files", "files": ["example.bnk", "example.rol"],
                  "args": ["example", "/bexample"], "what": ""})

    stress = os.path.join(cases_dir, "corpus")
    shutil.rmtree(stress, ignore_errors=True)
    os.makedirs(stress)
    run_tool([make_stress, stress])
    for song in ("typical", "large"):
        cases.append({"id": f"corpus/{song}", "group": "corpus", "dir": "corpus",
                      "files": [f"{song}.bnk", f"{song}.rol"], "args": [song, f"/b{song}"], "what": ""})
    for name in sorted(os.listdir(os.path.join(stress, "corpus"))):
        if name.endswith(".rol"):
            song = name[:-4]
            cases.append({"id": f"corpus/{song}", "group": "corpus", "dir": "corpus/corpus",
                          "files": ["STANDARD.BNK", name], "args": [song], "what": ""})

    broken = os.path.join(cases_dir, "broken")
    shutil.rmtree(broken, ignore_errors=True)
    run_tool([diff_cases, "broken", broken])
    for name in sorted(os.listdir(broken)):
        with open(os.path.join(broken, name, "what"), encoding="utf-8") as f:
            what = f.read().strip()
        cases.append(read_case_folder(cases_dir, os.path.join("broken", name), f"broken/{name}", "broken", what))
    return cases


def load_cases(cases_dir, regenerate, diff_cases, make_stress):
    """The cases from the cache, made when missing. The fuzz cases are made
    again when the fuzz inputs have changed since."""
    manifest_path = os.path.join(cases_dir, "manifest.json")
    manifest = None
    if not regenerate and os.path.exists(manifest_path):
        with open(manifest_path) as f:
            manifest = json.load(f)
        if manifest.get("format") != CASES_FORMAT:
            manifest = None
    inputs, fingerprint = fuzz_inputs()
    if manifest is None:
        print(f"differential: generating the cases into {cases_dir}", file=sys.stderr)
        if os.path.exists(cases_dir):
            shutil.rmtree(cases_dir)
        cases = generate_cases(cases_dir, diff_cases, make_stress)
        cases += generate_fuzz(cases_dir, diff_cases, inputs)
    else:
        cases = manifest["cases"]
        if manifest.get("fuzz_inputs") != fingerprint:
            print("differential: the fuzz inputs changed; splitting them again", file=sys.stderr)
            cases = [c for c in cases if c["group"] != "fuzz"] + generate_fuzz(cases_dir, diff_cases, inputs)
        else:
            return cases
    with open(manifest_path + ".tmp", "w") as f:
        json.dump({"format": CASES_FORMAT, "fuzz_inputs": fingerprint, "cases": cases}, f)
    os.replace(manifest_path + ".tmp", manifest_path)
    return cases


def file_digest(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        while block := f.read(1 << 20):
            digest.update(block)
    return digest.hexdigest()


def first_difference(a, b):
    """The offset of the first byte where files a and b differ."""
    offset = 0
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            ba, bb = fa.read(1 << 16), fb.read(1 << 16)
            if ba != bb:
                n = min(len(ba), len(bb))
                i = next((i for i in range(n) if ba[i] != bb[i]), n)
                return offset + i
            if not ba:
                return None
            offset += len(ba)


class Side:
    """One run of one binary on one case in one mode, in a folder of its own."""

    def __init__(self, work, binary, case, cases_dir, mode, extra_args, timeout):
        self.work = work
        self.folder = os.path.join(work, "folder")
        os.makedirs(self.folder)
        source = os.path.join(cases_dir, case["dir"])
        for name in case["files"]:
            shutil.copyfile(os.path.join(source, name), os.path.join(self.folder, name))
        if mode == "oold":
            with open(os.path.join(self.folder, "out.mdi"), "wb") as f:
                f.write(EXISTING_OUTPUT)
        self.stdout = os.path.join(work, "stdout")
        self.stderr = os.path.join(work, "stderr")
        command = [binary] + case["args"] + MODES[mode] + extra_args
        with open(self.stdout, "wb") as out, open(self.stderr, "wb") as err:
            try:
                process = subprocess.run(command, cwd=self.folder, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                         timeout=timeout)
                self.status = str(process.returncode) if process.returncode >= 0 else f"signal {-process.returncode}"
            except subprocess.TimeoutExpired:
                self.status = f"timeout after {timeout}s"
        self.stdout_digest = (os.path.getsize(self.stdout), file_digest(self.stdout))
        self.stderr_digest = (os.path.getsize(self.stderr), file_digest(self.stderr))
        self.files = {}
        for top, dirs, names in os.walk(self.folder):
            for name in dirs + names:
                path = os.path.join(top, name)
                relative = os.path.relpath(path, self.folder)
                info = os.lstat(path)
                kind = stat.S_IFMT(info.st_mode)
                mode_bits = oct(stat.S_IMODE(info.st_mode))
                if stat.S_ISREG(info.st_mode):
                    self.files[relative] = ("file", mode_bits, info.st_size, file_digest(path))
                elif stat.S_ISLNK(info.st_mode):
                    self.files[relative] = ("link", os.readlink(path))
                else:
                    self.files[relative] = (f"kind {kind:o}", mode_bits)


def text_head(path, limit=160):
    with open(path, "rb") as f:
        data = f.read(limit + 1)
    shown = repr(data[:limit])[2:-1]
    return shown + ("..." if len(data) > limit else "")


def compare(old, new):
    """Which of stdout, status, files and stderr differ, and how."""
    aspects, details = [], []
    if old.stdout_digest != new.stdout_digest:
        aspects.append("stdout")
        at = first_difference(old.stdout, new.stdout)
        details.append(f"stdout: old {old.stdout_digest[0]} B, new {new.stdout_digest[0]} B, "
                       f"first difference at byte {at}")
    if old.status != new.status:
        aspects.append("status")
        details.append(f"status: old {old.status}, new {new.status}")
    if old.files != new.files:
        aspects.append("files")
        parts = []
        only_old = sorted(set(old.files) - set(new.files))
        only_new = sorted(set(new.files) - set(old.files))
        if only_old:
            parts.append("only old: " + ", ".join(only_old))
        if only_new:
            parts.append("only new: " + ", ".join(only_new))
        for name in sorted(set(old.files) & set(new.files)):
            a, b = old.files[name], new.files[name]
            if a == b:
                continue
            if a[0] == b[0] == "file":
                what = []
                if a[1] != b[1]:
                    what.append(f"mode {a[1]} vs {b[1]}")
                if a[2:] != b[2:]:
                    at = first_difference(os.path.join(old.folder, name), os.path.join(new.folder, name))
                    what.append(f"old {a[2]} B, new {b[2]} B, first difference at byte {at}")
                parts.append(f"{name} ({'; '.join(what)})")
            else:
                parts.append(f"{name} ({a} vs {b})")
        details.append("files: " + "; ".join(parts))
    if old.stderr_digest != new.stderr_digest:
        aspects.append("stderr")
        details.append(f"stderr: old \"{text_head(old.stderr)}\", new \"{text_head(new.stderr)}\"")
    return aspects, details


def run_job(job, settings):
    case, mode = job
    work = tempfile.mkdtemp(prefix="run-", dir=settings["scratch"])
    try:
        sides = []
        for side, binary in (("old", settings["old"]), ("new", settings["new"])):
            sides.append(Side(os.path.join(work, side), binary, case, settings["cases_dir"], mode,
                              settings["extra_args"], settings["timeout"]))
        aspects, details = compare(*sides)
        if aspects and settings["keep"]:
            keep = os.path.join(settings["keep"], case["id"], mode)
            shutil.rmtree(keep, ignore_errors=True)
            shutil.copytree(work, keep, symlinks=True)
            with open(os.path.join(keep, "command"), "w", encoding="utf-8", errors="surrogateescape") as f:
                f.write(shlex.join(case["args"] + MODES[mode] + settings["extra_args"]) + "\n")
        return aspects, details
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(
        prog="scripts/differential",
        description="Runs two tuneweld binaries over the example, the stress corpus, the fuzz corpora and the "
                    "broken inputs, in several modes, and compares standard output, exit status and every file "
                    "left behind (standard error separately).")
    parser.add_argument("old", metavar="OLD_BINARY")
    parser.add_argument("new", metavar="NEW_BINARY")
    parser.add_argument("--only", metavar="GROUPS", help=f"comma-separated groups ({','.join(GROUPS)})")
    parser.add_argument("--modes", metavar="MODES", help=f"comma-separated modes ({','.join(MODE_ORDER)})")
    parser.add_argument("--extra-args", metavar="ARGS", default="", help="arguments appended to every run")
    parser.add_argument("--keep", metavar="DIR", help="keep both sides' outputs of differing cases in DIR")
    parser.add_argument("--cases", metavar="DIR", default=os.path.join(BUILD, "cases"), help="the case cache")
    parser.add_argument("--regenerate", action="store_true", help="make the cases again")
    parser.add_argument("--jobs", type=int, default=8, help="parallel runs (default 8)")
    parser.add_argument("--timeout", type=float, default=120, help="seconds one run may take (default 120)")
    parser.add_argument("--show", type=int, default=20, help="differing cases to print (default 20)")
    options = parser.parse_args()

    binaries = {}
    for side in ("old", "new"):
        path = os.path.abspath(getattr(options, side))
        if not (os.path.isfile(path) and os.access(path, os.X_OK)):
            fail(f"{getattr(options, side)} is not an executable file")
        binaries[side] = path
    groups = options.only.split(",") if options.only else GROUPS
    modes = options.modes.split(",") if options.modes else MODE_ORDER
    for g in groups:
        if g not in GROUPS:
            fail(f"unknown group {g} (groups: {', '.join(GROUPS)})")
    for m in modes:
        if m not in MODES:
            fail(f"unknown mode {m} (modes: {', '.join(MODE_ORDER)})")
    jobs_count = max(1, min(options.jobs, 8))

    diff_cases, make_stress = build_tools(jobs_count)
    cases_dir = os.path.abspath(options.cases)
    cases = [c for c in load_cases(cases_dir, options.regenerate, diff_cases, make_stress) if c["group"] in groups]

    scratch_root = os.path.join(BUILD, "scratch")
    os.makedirs(scratch_root, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="differential-", dir=scratch_root)
    keep = os.path.abspath(options.keep) if options.keep else None
    if keep:
        os.makedirs(keep, exist_ok=True)
    settings = {"old": binaries["old"], "new": binaries["new"], "cases_dir": cases_dir, "scratch": scratch,
                "extra_args": shlex.split(options.extra_args), "timeout": options.timeout, "keep": keep}

    # The large song first, so its long runs overlap the many short ones.
    jobs = [(c, m) for c in cases for m in modes]
    jobs.sort(key=lambda j: j[0]["id"] != "corpus/large")
    print(f"differential: {len(cases)} cases x {len(modes)} modes = {len(jobs)} runs of each binary, "
          f"{jobs_count} at a time", file=sys.stderr)

    counts = {}
    results = []
    done = 0
    lock = threading.Lock()
    try:
        with concurrent.futures.ProcessPoolExecutor(max_workers=jobs_count) as pool:
            futures = {pool.submit(run_job, job, settings): job for job in jobs}
            for future in concurrent.futures.as_completed(futures):
                case, mode = futures[future]
                aspects, details = future.result()
                with lock:
                    results.append((case, mode, aspects, details))
                    done += 1
                    if done % max(1, len(jobs) // 10) == 0:
                        print(f"differential: {done}/{len(jobs)}", file=sys.stderr)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    for case, mode, aspects, _ in results:
        row = counts.setdefault((case["group"], mode), [0, 0, 0, 0])
        row[0] += 1
        if not aspects:
            row[1] += 1
        elif aspects == ["stderr"]:
            row[3] += 1
        else:
            row[2] += 1

    order = {c["id"]: i for i, c in enumerate(cases)}
    differing = sorted((r for r in results if r[2]), key=lambda r: (order[r[0]["id"]], modes.index(r[1])))
    failing = [r for r in differing if r[2] != ["stderr"]]

    header = ("group", "mode", "cases", "identical", "differing", "stderr only")
    rows = [header]
    totals = [0, 0, 0, 0]
    for g in groups:
        for m in modes:
            if (g, m) in counts:
                row = counts[(g, m)]
                rows.append((g, m, *map(str, row)))
                totals = [a + b for a, b in zip(totals, row)]
    rows.append(("total", "", *map(str, totals)))
    widths = [max(len(r[i]) for r in rows) for i in range(len(header))]
    for r in rows:
        print("  ".join(cell.ljust(w) if i < 2 else cell.rjust(w) for i, (cell, w) in enumerate(zip(r, widths))))

    report = os.path.join(BUILD, "differences.txt")
    with open(report, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write(f"# old {binaries['old']}\n# new {binaries['new']}\n")
        f.write("# case\tmode\tdiffers\tdetails\n")
        for case, mode, aspects, details in differing:
            what = f" [{case['what']}]" if case["what"] else ""
            f.write(f"{case['id']}\t{mode}\t{','.join(aspects)}\t{' | '.join(details)}{what}\n")

    if differing:
        print(f"\nFirst differing cases ({min(len(differing), options.show)} of {len(differing)}; "
              f"{len(failing)} differ in more than standard error):")
        for case, mode, aspects, details in (failing + [r for r in differing if r[2] == ["stderr"]])[:options.show]:
            what = f" [{case['what']}]" if case["what"] else ""
            print(f"  {case['id']} {mode}{what}: {', '.join(aspects)}")
            for d in details:
                print(f"      {d}")
    print(f"\nFull list: {os.path.relpath(report, os.getcwd()) if report.startswith(os.getcwd()) else report}"
          + (f"; outputs kept in {keep}" if keep and differing else ""))
    if failing:
        print(f"DIFFERENT: {len(failing)} runs differ in standard output, exit status or files")
        return 1
    print("SAME: standard output, exit status and files agree in every run"
          + (f" ({len(differing)} differ in standard error only)" if differing else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
