#!/usr/bin/env python3
"""Install benchmark: the real install worker against cp -a and rsync on the same trees.

Started by bench/run.sh, which builds the runner and provides an X display; see there for
the options. Every worker measurement is a process of its own (orvalo_bench), so its peak
memory (the process's VmHWM, read by the runner after run()) belongs to that one run.

What is measured, per profile, with medians over the runs:
  fresh    install into empty folders   vs  cp -a SRC/. into an empty folder
  second   install onto an up-to-date   vs  rsync -a --update SRC/ DST/ onto an up-to-date
           destination (the Extras          copy
           files are always replaced)
  memory   peak resident memory of the worker's process, for each profile and a small tree
  stop     time from a raised should-exit flag to the end of run(), mid-way through a
           500 MiB file
Warm profiles ("small", "many") get one untimed pass of each tool first. Cold profiles
("mixed", "large") drop the page cache before every timed run and count a final sync in the
time of both tools. The worker's time is that of run() inside its process; a tool's time is
that of its process, start included.
"""

import argparse
import datetime
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time

MiB = 1024 * 1024
PROFILES = ("small", "many", "mixed", "large")
DEFAULT_RUNS = {"small": 5, "many": 5, "mixed": 3, "large": 3}
COLD_PROFILES = {"mixed", "large"}
MEMORY_REFERENCE_PROFILE = "small"   # the smaller tree that shows memory does not grow with files

STOP_FILE_BYTES = 500 * MiB
STOP_SIGNAL_AFTER_BYTES = 100 * MiB  # well into the copy, far from its end
STOP_RUNS = 3

# Goals, reported next to the figures and never asserted.
GOAL_FRESH = {"many": 0.85, "mixed": 1.05}
GOAL_SECOND = 0.80
GOAL_PEAK_MB = 40.0                  # megabytes (10^6 bytes)
GOAL_GROWTH_MIB = 2.0                # "does not grow": peak on the big tree within this of the small one
GOAL_STOP_SECONDS = 0.5

DROP_CACHES = "/proc/sys/vm/drop_caches"


# ------------------------------------------------------------------------------------------------
class Machine:
    """Page cache control and a record of how busy the machine was."""

    def __init__(self):
        self.can_drop = self._try_drop()
        self.load_start = os.getloadavg()
        self.cpu_start = self._busy_jiffies()
        self.own_start = self._own_cpu_seconds()
        self.wall_start = time.monotonic()

    @staticmethod
    def _try_drop():
        try:
            os.sync()
            with open(DROP_CACHES, "w") as f:
                f.write("3\n")
            return True
        except OSError:
            return False

    def drop_caches(self):
        if self.can_drop:
            os.sync()
            with open(DROP_CACHES, "w") as f:
                f.write("3\n")

    @staticmethod
    def _busy_jiffies():
        with open("/proc/stat") as f:
            fields = [int(x) for x in f.readline().split()[1:]]
        user, nice, system, idle, iowait, irq, softirq, steal = (fields + [0] * 8)[:8]
        return user + nice + system + irq + softirq + steal

    @staticmethod
    def _own_cpu_seconds():
        t = os.times()
        return t.user + t.system + t.children_user + t.children_system

    def others_cpu_share(self):
        """Share of all cores used by other processes (and kernel threads) since start."""
        hz = os.sysconf("SC_CLK_TCK")
        busy = (self._busy_jiffies() - self.cpu_start) / hz
        own = self._own_cpu_seconds() - self.own_start
        wall = time.monotonic() - self.wall_start
        return max(0.0, busy - own) / (wall * os.cpu_count()) if wall > 0 else 0.0


def run_quiet(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def remove_tree(path):
    if os.path.lexists(path):
        run_quiet(["rm", "-rf", "--", path])


def fresh_folder(path):
    remove_tree(path)
    os.makedirs(path)
    return path


# ------------------------------------------------------------------------------------------------
class Bench:
    def __init__(self, args, machine):
        self.args, self.machine = args, machine
        self.work = args.work
        os.makedirs(self.work, exist_ok=True)

    # -- corpora ---------------------------------------------------------------------------------
    def corpus(self, profile):
        """The source tree of a profile, made once and kept (make-tree is deterministic)."""
        source = os.path.join(self.work, f"src-{profile}")
        stamp = source + ".done"
        if not os.path.exists(stamp):
            remove_tree(source)
            print(f"  making the '{profile}' tree with make-tree ...", flush=True)
            out = subprocess.run([self.args.make_tree, "--profile", profile, source], check=True,
                                 capture_output=True, text=True).stdout
            with open(stamp, "w") as f:
                f.write(out)
        with open(stamp) as f:
            line = f.read().strip()
        info = dict(part.split("=", 1) for part in line.split() if "=" in part)
        return source, int(info.get("files", 0)), int(info.get("bytes", 0))

    def stop_corpus(self):
        """A source tree holding one 500 MiB sound set of real (non-sparse) bytes."""
        source = os.path.join(self.work, "src-stop")
        stamp = source + ".done"
        if not os.path.exists(stamp):
            remove_tree(source)
            folder = os.path.join(source, "data", "SoundSets")
            os.makedirs(folder)
            block = os.urandom(MiB)
            with open(os.path.join(folder, "Big Sound Set.orvalosnd"), "wb") as f:
                for i in range(STOP_FILE_BYTES // MiB):
                    # Each block differs, so no layer below can share or skip it.
                    f.write(i.to_bytes(8, "little") + block[8:])
            with open(stamp, "w") as f:
                f.write("ok\n")
        return source

    # -- one measurement ---------------------------------------------------------------------------
    def worker(self, mode, source, destination, extra=()):
        """Runs the worker once in its own process; returns its RESULT fields and peak RSS."""
        plugins = os.path.join(destination, "plugins")
        data = os.path.join(destination, "data")
        os.makedirs(plugins, exist_ok=True)
        os.makedirs(data, exist_ok=True)
        cmd = [self.args.binary, mode, "--source", source, "--plugins", plugins, "--data", data, *extra]

        with open(os.path.join(self.work, "runner-stderr.txt"), "wb") as err:
            proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=err)
            out = proc.stdout.read().decode("utf-8", "replace")
            proc.stdout.close()
            _, status, usage = os.wait4(proc.pid, 0)
            proc.returncode = os.waitstatus_to_exitcode(status)

        result = None
        for line in out.splitlines():
            if line.startswith("RESULT "):
                result = {}
                for part in line.split()[1:]:
                    key, value = part.split("=", 1)
                    result[key] = float(value)
        if proc.returncode != 0 or result is None:
            sys.exit(f"bench: the runner failed (status {proc.returncode}): {' '.join(cmd)}\n"
                     f"see {os.path.join(self.work, 'runner-stderr.txt')}")
        # The runner's own high-water mark. wait4's ru_maxrss would also count the memory of this
        # Python process at the time of the fork, which Linux carries over the exec.
        result["peakKiB"] = result["vmHwmKiB"]
        result["rusageMaxKiB"] = usage.ru_maxrss
        return result

    def timed_tool(self, cmd, synced):
        """Wall time and processor time (its own and its children's) of one tool run."""
        start = time.perf_counter()
        proc = subprocess.Popen(cmd)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        if synced:
            os.sync()
        seconds = time.perf_counter() - start
        if proc.returncode != 0:
            sys.exit(f"bench: {' '.join(cmd)} failed with status {proc.returncode}")
        return seconds, usage.ru_utime + usage.ru_stime

    def settle(self, cold):
        """Untimed: write out what earlier steps left dirty, then drop the cache if cold."""
        os.sync()
        if cold:
            self.machine.drop_caches()

    # -- one profile -------------------------------------------------------------------------------
    def profile(self, profile, runs):
        source, files, size = self.corpus(profile)
        cold = profile in COLD_PROFILES and self.machine.can_drop
        sync_extra = ["--sync"] if profile in COLD_PROFILES else []
        base = os.path.join(self.work, f"run-{profile}")
        worker_dst = os.path.join(base, "worker")
        tool_dst = os.path.join(base, "tool")
        r = {"profile": profile, "files": files, "bytes": size, "runs": runs,
             "cold": cold, "synced": bool(sync_extra), "warnings": []}
        peaks = []

        def check(result, what, expect_finished=True):
            peaks.append(result)
            if result["log_error"] > 0:
                r["warnings"].append(f"{what}: {int(result['log_error'])} entries failed")
            if expect_finished and not result["finished"]:
                r["warnings"].append(f"{what}: the run did not finish")

        print(f"\n[{profile}] {files} files, {size / MiB:.0f} MiB, {runs} runs"
              f"{', cache dropped before each timed run' if cold else ', warm cache'}", flush=True)

        if profile not in COLD_PROFILES:
            self.worker("install", source, fresh_folder(worker_dst))
            run_quiet(["cp", "-a", source + "/.", fresh_folder(tool_dst)])

        fresh_worker, fresh_cp, fresh_worker_cpu, fresh_cp_cpu = [], [], [], []
        for i in range(runs):
            order = ("worker", "cp") if i % 2 == 0 else ("cp", "worker")
            for tool in order:
                if tool == "worker":
                    fresh_folder(worker_dst)
                    self.settle(cold)
                    res = self.worker("install", source, worker_dst, sync_extra)
                    check(res, "fresh install")
                    fresh_worker.append(res["seconds"])
                    fresh_worker_cpu.append(res["userSeconds"] + res["sysSeconds"])
                    r["fresh_copied"] = res["log_copied"]
                else:
                    fresh_folder(tool_dst)
                    self.settle(cold)
                    seconds, cpu = self.timed_tool(["cp", "-a", source + "/.", tool_dst], bool(sync_extra))
                    fresh_cp.append(seconds)
                    fresh_cp_cpu.append(cpu)
            print(f"  fresh   run {i + 1}: worker {fresh_worker[-1]:.3f} s, cp -a {fresh_cp[-1]:.3f} s", flush=True)

        # Both destinations are now complete, up-to-date copies: the worker's from its last fresh
        # install, the tool's from cp -a.
        second_worker, second_rsync, second_worker_cpu, second_rsync_cpu = [], [], [], []
        for i in range(runs):
            order = ("worker", "rsync") if i % 2 == 0 else ("rsync", "worker")
            for tool in order:
                self.settle(cold)
                if tool == "worker":
                    res = self.worker("install", source, worker_dst, sync_extra)
                    check(res, "second install")
                    if res["log_copied"] + res["log_updated"] > 0:
                        r["warnings"].append("second install: files were copied or updated")
                    second_worker.append(res["seconds"])
                    second_worker_cpu.append(res["userSeconds"] + res["sysSeconds"])
                    r["second_replaced"] = res["log_replaced"]
                    r["second_ignored"] = res["log_ignored"]
                else:
                    seconds, cpu = self.timed_tool(["rsync", "-a", "--update", source + "/", tool_dst + "/"],
                                                   bool(sync_extra))
                    second_rsync.append(seconds)
                    second_rsync_cpu.append(cpu)
            print(f"  second  run {i + 1}: worker {second_worker[-1]:.3f} s, rsync {second_rsync[-1]:.3f} s",
                  flush=True)

        remove_tree(base)
        r.update(fresh_worker=statistics.median(fresh_worker), fresh_cp=statistics.median(fresh_cp),
                 second_worker=statistics.median(second_worker), second_rsync=statistics.median(second_rsync),
                 fresh_worker_cpu=statistics.median(fresh_worker_cpu), fresh_cp_cpu=statistics.median(fresh_cp_cpu),
                 second_worker_cpu=statistics.median(second_worker_cpu),
                 second_rsync_cpu=statistics.median(second_rsync_cpu),
                 peak_kib=max(p["peakKiB"] for p in peaks),
                 before_kib=max(p["rssBeforeKiB"] for p in peaks))
        return r

    def memory_reference(self):
        """Peak memory on the small tree, for comparison with the bigger ones."""
        source, files, _ = self.corpus(MEMORY_REFERENCE_PROFILE)
        destination = os.path.join(self.work, "run-memory")
        results = [self.worker("install", source, fresh_folder(destination)) for _ in range(3)]
        remove_tree(destination)
        return {"profile": MEMORY_REFERENCE_PROFILE, "files": files,
                "peak_kib": max(x["peakKiB"] for x in results),
                "before_kib": max(x["rssBeforeKiB"] for x in results)}

    def stop(self):
        source = self.stop_corpus()
        destination = os.path.join(self.work, "run-stop")
        cold = self.machine.can_drop
        latencies, bytes_at, notes = [], [], []
        attempts = 0
        while len(latencies) < STOP_RUNS and attempts < 2 * STOP_RUNS:
            attempts += 1
            fresh_folder(destination)
            self.settle(cold)
            watched = os.path.join(destination, "data", "SoundSets")
            res = self.worker("stop", source, destination,
                              ["--watch", watched, "--after-bytes", str(STOP_SIGNAL_AFTER_BYTES)])
            if not res["signalled"]:
                notes.append("a copy ended before the flag could be raised")
                continue
            latencies.append(res["stopSeconds"])
            bytes_at.append(res["bytesAtSignal"])
            if res["finished"]:
                notes.append("a run finished in spite of the flag")
            if res["entriesLeftInWatched"] > 0:
                notes.append("the stopped copy left an item behind")
            print(f"  stop    run {len(latencies)}: {res['stopSeconds'] * 1000:.1f} ms after the flag, "
                  f"{res['bytesAtSignal'] / MiB:.0f} MiB copied when it was raised", flush=True)
        remove_tree(destination)
        return {"latencies": latencies, "bytes_at": bytes_at, "notes": sorted(set(notes)), "cold": cold}


# ------------------------------------------------------------------------------------------------
def verdict(met):
    return "met" if met else "MISSED"


def fmt_s(seconds):
    return f"{seconds:.3f} s"


def with_cpu(seconds, cpu):
    return f"{seconds:.3f} s (cpu {cpu:.2f} s)"


def cpu_ratio(worker_cpu, tool_cpu):
    return f"{worker_cpu / tool_cpu:.2f}" if tool_cpu > 0 else "-"


def build_tables(results, memory_ref, stop, machine, args, load_end, others_share):
    """Rows of the report: (measurement, worker, reference, ratio, processor-time ratio, goal, verdict)."""
    rows = []
    for r in results:
        p = r["profile"]
        cond = ("cold cache, sync timed" if r["cold"] else
                "sync timed, cache NOT dropped" if r["synced"] else "warm cache")
        ratio = r["fresh_worker"] / r["fresh_cp"]
        goal = GOAL_FRESH.get(p)
        rows.append((f"fresh install, {p} ({cond})", with_cpu(r["fresh_worker"], r["fresh_worker_cpu"]),
                     "cp -a " + with_cpu(r["fresh_cp"], r["fresh_cp_cpu"]), f"{ratio:.2f}",
                     cpu_ratio(r["fresh_worker_cpu"], r["fresh_cp_cpu"]),
                     f"<= {goal:.2f}" if goal else "-", verdict(ratio <= goal) if goal else "-"))
        ratio = r["second_worker"] / r["second_rsync"]
        rows.append((f"second install, {p} ({cond})", with_cpu(r["second_worker"], r["second_worker_cpu"]),
                     "rsync -a --update " + with_cpu(r["second_rsync"], r["second_rsync_cpu"]), f"{ratio:.2f}",
                     cpu_ratio(r["second_worker_cpu"], r["second_rsync_cpu"]),
                     f"<= {GOAL_SECOND:.2f}", verdict(ratio <= GOAL_SECOND)))

    mem = [memory_ref] + [r for r in results if r["profile"] != memory_ref["profile"]]
    ref_mib = memory_ref["peak_kib"] / 1024
    for m in mem:
        peak_mib = m["peak_kib"] / 1024
        peak_mb = m["peak_kib"] * 1024 / 1e6
        growth = round(peak_mib - ref_mib, 1) + 0.0  # no "-0.0"
        goal = f"< {GOAL_PEAK_MB:.0f} MB"
        met = peak_mb < GOAL_PEAK_MB
        if m is not memory_ref:
            goal += f", within {GOAL_GROWTH_MIB:.0f} MiB of {memory_ref['profile']}"
            met = met and growth <= GOAL_GROWTH_MIB
        rows.append((f"peak memory, {m['profile']} ({m['files']} files)",
                     f"{peak_mib:.1f} MiB ({peak_mb:.1f} MB)",
                     f"{m['before_kib'] / 1024:.1f} MiB before run()",
                     f"{growth:+.1f} MiB" if m is not memory_ref else "reference", "-",
                     goal, verdict(met)))

    if stop is not None:
        if stop["latencies"]:
            worst = max(stop["latencies"])
            rows.append((f"stop mid-copy of a 500 MiB file ({len(stop['latencies'])} runs, "
                         f"{'cold' if stop['cold'] else 'warm'} cache)",
                         f"median {statistics.median(stop['latencies']) * 1000:.0f} ms, worst {worst * 1000:.0f} ms",
                         f"flag raised at {statistics.median(stop['bytes_at']) / MiB:.0f} MiB", "-", "-",
                         f"<= {GOAL_STOP_SECONDS * 1000:.0f} ms", verdict(worst <= GOAL_STOP_SECONDS)))
        else:
            rows.append(("stop mid-copy of a 500 MiB file", "not measured", "-", "-", "-",
                         f"<= {GOAL_STOP_SECONDS * 1000:.0f} ms", "-"))
    return rows


def conditions(machine, load_end, others_share, args):
    lines = []
    lines.append(f"Release build, {os.cpu_count()} cores, Linux {platform.release()}, "
                 f"{datetime.datetime.now().strftime('%Y-%m-%d %H:%M')}; work folder {args.work} "
                 f"({filesystem_of(args.work)}).")
    la, le = machine.load_start, load_end
    lines.append(f"Load average at start {la[0]:.2f} {la[1]:.2f} {la[2]:.2f}, at end {le[0]:.2f} {le[1]:.2f} "
                 f"{le[2]:.2f} (the benchmark itself adds about 1); other processes used "
                 f"{others_share * 100:.0f}% of the cores during the run.")
    if la[0] >= 0.5 or others_share >= 0.10:
        lines.append("The machine was shared and loaded while these figures were taken: read them as indications.")
    if not machine.can_drop:
        lines.append(f"The page cache could not be dropped ({DROP_CACHES} is not writable): "
                     "cold-cache figures were taken with a warm cache.")
    lines.append("Medians over the runs. The worker's time is run() inside its own process (start-up of the "
                 "process not counted); a tool's time is its whole process. Ratios are worker / reference, in "
                 "wall-clock time (the goals) and in processor time (user + system, children included, a final sync "
                 "not included: less sensitive to other load). Peak memory is the worker process's VmHWM after run().")
    return lines


def filesystem_of(path):
    best, fstype = "", "?"
    real = os.path.realpath(path)
    with open("/proc/mounts") as f:
        for line in f:
            parts = line.split()
            mount = parts[1]
            if (real == mount or real.startswith(mount.rstrip("/") + "/")) and len(mount) > len(best):
                best, fstype = mount, parts[2]
    return fstype


def render_text(rows, notes):
    headers = ("measurement", "worker", "reference", "ratio", "cpu ratio", "goal", "verdict")
    widths = [max(len(str(x[i])) for x in rows + [headers]) for i in range(len(headers))]
    line = "  ".join(h.ljust(w) for h, w in zip(headers, widths))
    out = [line, "-" * len(line)]
    for row in rows:
        out.append("  ".join(str(c).ljust(w) for c, w in zip(row, widths)))
    return "\n".join(out + [""] + notes)


def render_markdown(rows, notes):
    out = ["| Measurement | Orvalo worker | Reference | Ratio | CPU ratio | Goal | Verdict |",
           "|---|---|---|---|---|---|---|"]
    for row in rows:
        out.append("| " + " | ".join(str(c) for c in row) + " |")
    return "\n".join(out + [""] + [f"{n}  " for n in notes]) + "\n"


# ------------------------------------------------------------------------------------------------
def main():
    here = os.path.dirname(os.path.abspath(__file__))
    repo = os.path.dirname(here)
    ap = argparse.ArgumentParser(description="Install benchmark (start it through bench/run.sh).")
    ap.add_argument("--binary", required=True, help="the orvalo_bench runner")
    ap.add_argument("--profiles", default="many,mixed",
                    help="comma-separated, from: " + ", ".join(PROFILES) + " (default: many,mixed)")
    ap.add_argument("--runs", type=int, help="runs per profile (default: many 5, mixed 3, large 3, small 5)")
    ap.add_argument("--make-tree", default=os.path.normpath(os.path.join(repo, "..", "shared", "bench", "make-tree")))
    ap.add_argument("--work", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "orvalo-bench"),
                    help="where trees are made and copied (default: $TMPDIR/orvalo-bench)")
    ap.add_argument("--out", default=os.path.join(here, "out", "results.md"))
    ap.add_argument("--no-stop", action="store_true", help="skip the stop measurement")
    args = ap.parse_args()

    profiles = [p.strip() for p in args.profiles.split(",") if p.strip()]
    unknown = [p for p in profiles if p not in PROFILES]
    if unknown or not profiles:
        sys.exit(f"bench: unknown profile(s) {', '.join(unknown) or '(none)'}; choose from {', '.join(PROFILES)}")
    if args.runs is not None and args.runs < 1:
        sys.exit("bench: --runs must be at least 1")
    if not os.access(args.make_tree, os.X_OK):
        sys.exit(f"bench: make-tree not found at {args.make_tree} (give --make-tree PATH)")
    for tool in ("cp", "rsync"):
        if shutil.which(tool) is None:
            sys.exit(f"bench: {tool} is missing")
    args.work = os.path.abspath(args.work)

    machine = Machine()
    print(f"Install benchmark: profiles {', '.join(profiles)}; work folder {args.work}")
    print(f"load average {' '.join(f'{x:.2f}' for x in machine.load_start)}; page cache "
          f"{'can' if machine.can_drop else 'CANNOT'} be dropped", flush=True)

    bench = Bench(args, machine)
    results = [bench.profile(p, args.runs or DEFAULT_RUNS[p]) for p in profiles]
    print("\n[memory] small reference tree", flush=True)
    memory_ref = bench.memory_reference()
    stop = None
    if not args.no_stop:
        print("\n[stop] 500 MiB file", flush=True)
        stop = bench.stop()

    load_end = os.getloadavg()
    others = machine.others_cpu_share()
    rows = build_tables(results, memory_ref, stop, machine, args, load_end, others)
    notes = conditions(machine, load_end, others, args)
    for r in results:
        notes.append(f"{r['profile']}: {r['files']} files, {r['bytes'] / MiB:.0f} MiB in the source; the worker "
                     f"copies {int(r.get('fresh_copied', 0))} entries on a fresh install and, on the second, "
                     f"replaces {int(r.get('second_replaced', 0))} Extras files and ignores "
                     f"{int(r.get('second_ignored', 0))}.")
        notes += [f"{r['profile']}: warning: {w}" for w in sorted(set(r["warnings"]))]
    if stop is not None:
        notes += [f"stop: {n}" for n in stop["notes"]]

    print("\n" + render_text(rows, notes))
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "w") as f:
        f.write(render_markdown(rows, notes))
    print(f"\nMarkdown table written to {args.out}")


if __name__ == "__main__":
    main()
