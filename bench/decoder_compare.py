#!/usr/bin/env python3
"""Whole-process cost of one or more dddparser builds side by side, started the way the host starts it (the
download on standard input from a file, standard output and error to
/dev/null): the median wall time of N runs and the peak resident memory, per
sample (in the keys folder and in an empty one), for a synthetic year of a
Gen2 v2 unit with detailed speed for every driving minute, and for a 20 MiB
unit download made of a sample unit repeated. /bin/true is timed the same way
as the floor. Give one or more decoders to compare them in the same run (the
runs of the decoders and of /bin/true are interleaved).

Usage: bench/decoder_compare.py [--runs N] [--shared DIR] NAME=BUILD/bin/dddparser ...
       (the dddsynth beside the first decoder makes the synthetic unit)
"""
import argparse
import json
import os
import statistics
import sys
import tempfile
import time
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run_once(binary, args, stdin_path, cwd):
    """Wall time (ns) of one run."""
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, stdin_path, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
        (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0),
    ]
    old = os.getcwd()
    os.chdir(cwd)
    try:
        t0 = time.perf_counter_ns()
        pid = os.posix_spawn(binary, [binary] + args, os.environ, file_actions=actions)
        _, status = os.waitpid(pid, 0)
        t1 = time.perf_counter_ns()
    finally:
        os.chdir(old)
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        raise RuntimeError(f"{binary} {args} < {stdin_path}: status {status}")
    return t1 - t0


def peak_rss(binary, args, stdin_path, cwd):
    """Peak resident memory (KiB) of one run, as /usr/bin/time reports it (a child of this
    process would count this process's own memory from before its exec)."""
    with tempfile.NamedTemporaryFile("r") as report, open(stdin_path, "rb") as stdin:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, binary] + args, stdin=stdin,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=cwd)
        return int(report.read().split()[-1])


def measure(cases, decoders, runs):
    """cases: (label, mode, file, cwd). Prints a table: /bin/true and each decoder."""
    names = ["true"] + [n for n, _ in decoders]
    print(f"{'input':44s} {'MB':>6s} " + " ".join(f"{n + ' ms':>12s}" for n in names) +
          " " + " ".join(f"{n + ' MB rss':>13s}" for n, _ in decoders))
    for label, mode, path, cwd in cases:
        times = {n: [] for n in names}
        rss = {n: 0 for n, _ in decoders}
        for _ in range(runs):
            times["true"].append(run_once("/bin/true", [], path, cwd))
            for n, b in decoders:
                times[n].append(run_once(b, [mode], path, cwd))
        for n, b in decoders:
            rss[n] = max(peak_rss(b, [mode], path, cwd) for _ in range(3))
        size = os.path.getsize(path) / 1e6
        print(f"{label:44s} {size:6.2f} " +
              " ".join(f"{statistics.median(times[n]) / 1e6:12.2f}" for n in names) + " " +
              " ".join(f"{rss[n] / 1024:13.1f}" for n, _ in decoders), flush=True)


def iso_day(n, minute):
    """2023-01-01 + n days, minute of the day."""
    lengths = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
    m, d = 0, n
    while d >= lengths[m]:
        d -= lengths[m]
        m += 1
    return f"2023-{m + 1:02d}-{d + 1:02d}T{minute // 60:02d}:{minute % 60:02d}:00Z"


def synth(dddsynth, description):
    return subprocess.run([dddsynth, "vu"], input=json.dumps(description).encode(), stdout=subprocess.PIPE,
                          check=True).stdout


def speed_transfer(download):
    """The detailed-speed transfer (76 24, then the speed array and the signature array) of a download."""
    start = download.find(b"\x76\x24\x12\x00\x40")
    if start < 0:
        raise RuntimeError("no detailed-speed transfer in the synthetic download")
    count = int.from_bytes(download[start + 5:start + 7], "big")
    sig = start + 7 + 64 * count
    size = int.from_bytes(download[sig + 1:sig + 3], "big")
    n = int.from_bytes(download[sig + 3:sig + 5], "big")
    return download[start:sig + 5 + size * n]


def year_of_unit(dddsynth):
    """365 days of a Gen2 v2 unit, 9 hours of driving on weekdays, a speed block for each driving minute,
    in detailed-speed transfers of at most 60000 blocks each (as bench/decode_vu_bench.cpp builds it)."""
    card = {"type": 1, "nation": 7, "number": "BG00000012345600"}

    def change(minute, act, present=True):
        return {"min": minute, "act": act, "card": present}

    days, chunks = [], [[]]
    for n in range(365):
        changes = [change(0, "rest", False)]
        if n % 7 < 5:
            changes = [change(0, "rest", False), change(360, "work"), change(380, "drive"), change(650, "rest"),
                       change(695, "drive"), change(965, "work"), change(985, "rest", False)]
            for m in range(380, 965):
                if 650 <= m < 695:
                    continue
                if len(chunks[-1]) == 60000:
                    chunks.append([])
                chunks[-1].append({"begin": iso_day(n, m), "speeds": [60 + (m + i) % 30 for i in range(60)]})
        days.append({"date": iso_day(n, 1439), "odometer": 1000 + n * 500, "changes": changes,
                     "card_iw": [{"surname": "Ivanov", "card": card, "inserted": iso_day(n, 360),
                                  "withdrawn": iso_day(n, 985), "odometer_in": 1000 + n * 500}]})
    out = synth(dddsynth, {"generation": "2v2", "days": days, "technical": {}})
    for chunk in chunks:
        out += speed_transfer(synth(dddsynth, {"generation": "2v2", "speed": chunk}))
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--runs", type=int, default=21)
    p.add_argument("--shared", default=os.path.join(os.path.dirname(ROOT), "shared"))
    p.add_argument("decoders", nargs="+", help="NAME=path/to/dddparser")
    a = p.parse_args()
    decoders = [tuple(d.split("=", 1)) if "=" in d else (os.path.basename(os.path.dirname(d)), d) for d in a.decoders]
    decoders = [(n, os.path.abspath(b)) for n, b in decoders]
    dddsynth = os.path.join(os.path.dirname(decoders[0][1]), "dddsynth")
    samples, keys = os.path.join(a.shared, "samples"), os.path.join(a.shared, "keys")
    with tempfile.TemporaryDirectory() as tmp:
        empty = os.path.join(tmp, "empty")
        os.mkdir(empty)
        cases = []
        if os.path.isdir(samples):
            for kind, mode in (("card", "-card"), ("vu", "-vu")):
                for f in sorted(os.listdir(os.path.join(samples, kind))):
                    path = os.path.join(samples, kind, f)
                    if os.path.isdir(keys):
                        cases.append((f + " (keys)", mode, path, keys))
                    cases.append((f + " (no keys)", mode, path, empty))
            unit = os.path.join(samples, "vu", "es-vu-gen1-5104JNL.ddd")
            if os.path.exists(unit):
                data = open(unit, "rb").read()
                big = os.path.join(tmp, "repeated-unit-20MiB.ddd")
                with open(big, "wb") as f:
                    f.write(data * ((20 << 20) // len(data)))
                cases.append(("sample unit repeated to 20 MiB", "-vu", big, empty))
        else:
            print(f"samples not found in {samples}: only the synthetic unit", file=sys.stderr)
        year = os.path.join(tmp, "year-gen2v2-speed.ddd")
        with open(year, "wb") as f:
            f.write(year_of_unit(dddsynth))
        cases.append(("synthetic year, Gen2 v2, detailed speed", "-vu", year, empty))
        measure(cases, decoders, a.runs)


if __name__ == "__main__":
    main()
