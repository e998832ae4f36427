#!/usr/bin/env python3
"""Start-up time and memory of quillforge against a bare GTK 4 + WebKitGTK 6.0 window.

Both programs run, taking turns, under one Xvfb display started for the purpose, each run with
its own home, configuration, cache, ProgramData and Wine prefix in a temporary folder and a
League client lockfile path that does not exist (nothing outside that folder is read; the
program's default OP.GG provider makes no request until a build is fetched).

For every run it measures
  - first paint: from just before the process is started to the page's first finished load, as
    stamped by the program itself (QUILLFORGE_LOAD_STAMP, see src/shell/gtk/gtk_shell.hpp);
  - memory: PSS (smaps_rollup) summed over the process and every process below it (the WebKit
    web and network processes), read once the page has loaded and the window has settled.
and prints the medians and the ratios quillforge / bare.

With --idle SECONDS it then starts each program once more and, from the page's load on (after
the settle time), counts over SECONDS the CPU time (user + system) and the wake-ups (voluntary
and involuntary context switches of every thread) of the whole process tree, with no League
client present.

    python3 tools/measure_startup.py --build build [--runs 5] [--settle 1.0] [--idle 60] [--verbose]
"""

import argparse
import contextlib
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

PROGRAMS = {
    "quillforge": Path("src/quillforge"),
    "bare": Path("bench/startup/bare_webview_window"),
}
LOAD_TIMEOUT_S = 60.0


def fail(message):
    print(f"measure_startup: {message}", file=sys.stderr)
    sys.exit(1)


def start_xvfb():
    """Starts Xvfb on a display it picks itself (-displayfd); returns (process, ':N')."""
    xvfb = shutil.which("Xvfb")
    if not xvfb:
        fail("Xvfb is not installed (Debian package xvfb)")
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        [xvfb, "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                process.kill()
                fail("Xvfb did not report a display")
            number += chunk
    return process, ":" + number.decode().strip()


def parent_pids():
    """pid -> parent pid of every process now visible in /proc."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        # The command name may hold spaces and parentheses: the fields follow its last ')'.
        fields = stat[stat.rindex(")") + 2:].split()
        parents[int(entry)] = int(fields[1])
    return parents


def process_tree(root):
    """The root and every process below it."""
    if Path(f"/proc/{root}/task/{root}/children").exists():
        def walk(pid):
            found = [pid]
            for task in Path(f"/proc/{pid}/task").glob("*"):
                try:
                    kids = (task / "children").read_text().split()
                except OSError:
                    continue
                for kid in kids:
                    found += walk(int(kid))
            return found
        return walk(root)
    # Kernels built without /proc/<pid>/task/<tid>/children: follow the parent pids.
    children = {}
    for pid, parent in parent_pids().items():
        children.setdefault(parent, []).append(pid)
    tree, queue = [], [root]
    while queue:
        pid = queue.pop()
        tree.append(pid)
        queue += children.get(pid, [])
    return tree


def pss_kib(pid):
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.startswith("Pss:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def command_name(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "?"


def hermetic_env(folder, display):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("QUILLFORGE_") and k not in ("WAYLAND_DISPLAY",)}
    for sub in ("home", "config", "cache", "data", "state", "programdata", "wine"):
        (folder / sub).mkdir(parents=True, exist_ok=True)
    env.update({
        "DISPLAY": display,
        "GDK_BACKEND": "x11",
        "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
        "HOME": str(folder / "home"),
        "XDG_CONFIG_HOME": str(folder / "config"),
        "XDG_CACHE_HOME": str(folder / "cache"),
        "XDG_DATA_HOME": str(folder / "data"),
        "XDG_STATE_HOME": str(folder / "state"),
        "ProgramData": str(folder / "programdata"),
        "WINEPREFIX": str(folder / "wine"),
        "QUILLFORGE_LOCKFILE": str(folder / "no-client" / "lockfile"),
        "QUILLFORGE_LOAD_STAMP": str(folder / "load-stamp"),
    })
    return env


def stop(process, tree):
    """Ends the run's own processes: the program first, then any helper it left behind."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    deadline = time.monotonic() + 5
    for pid in tree:
        if pid == process.pid:
            continue
        while time.monotonic() < deadline and Path(f"/proc/{pid}").exists():
            time.sleep(0.05)
        if Path(f"/proc/{pid}").exists():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def cpu_and_wakeups(pid):
    """(CPU seconds so far, {thread id: context switches so far}) of one process."""
    try:
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return 0.0, {}
    switches = {}
    for status in Path(f"/proc/{pid}/task").glob("*/status"):
        try:
            count = 0
            for line in status.read_text().splitlines():
                if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                    count += int(line.split()[1])
            switches[status.parent.name] = count
        except OSError:
            pass
    return cpu, switches


@contextlib.contextmanager
def started(name, path, display, prefix):
    """Starts the program and waits for its page's first load; yields (process, first paint in
    ms, tree) where tree() reads the process tree and remembers it, so that the end of the run
    also ends the helpers it found."""
    with tempfile.TemporaryDirectory(prefix=f"{prefix}-{name}-") as tmp:
        folder = Path(tmp)
        env = hermetic_env(folder, display)
        stamp = folder / "load-stamp"
        with open(folder / "stderr.txt", "wb") as err:
            started_ns = time.monotonic_ns()
            process = subprocess.Popen([str(path)], env=env, cwd=folder,
                                       stdout=subprocess.DEVNULL, stderr=err)
            pids = [process.pid]

            def tree():
                pids[:] = process_tree(process.pid)
                return pids

            try:
                deadline = time.monotonic() + LOAD_TIMEOUT_S
                while not stamp.exists():
                    if process.poll() is not None:
                        raise RuntimeError(f"{name} ended with status {process.returncode}: "
                                           + (folder / "stderr.txt").read_text(errors="replace"))
                    if time.monotonic() > deadline:
                        raise RuntimeError(f"{name}: no page load within {LOAD_TIMEOUT_S:.0f} s")
                    time.sleep(0.005)
                loaded_us = int(stamp.read_text().strip())
                yield process, (loaded_us * 1000 - started_ns) / 1e6, tree
            finally:
                stop(process, pids)


def idle_once(name, path, display, settle, seconds, verbose):
    """One start, then (CPU seconds, wake-ups) of the tree over `seconds` of idling."""
    with started(name, path, display, "qf-idle") as (process, _, tree):
        time.sleep(settle)
        before = {pid: cpu_and_wakeups(pid) for pid in tree()}
        time.sleep(seconds)
        if process.poll() is not None:
            raise RuntimeError(f"{name} ended while idling")
        cpu = wakeups = 0
        for pid in tree():
            # Threads that ended meanwhile are not counted; threads that started are counted
            # whole.
            c, w = cpu_and_wakeups(pid)
            c0, w0 = before.get(pid, (0.0, {}))
            woke = sum(n - w0.get(tid, 0) for tid, n in w.items())
            cpu += c - c0
            wakeups += woke
            if verbose:
                print(f"    {name} idle: {command_name(pid)} {c - c0:.2f} s, {woke} wake-ups")
        return cpu, wakeups


def run_once(name, path, display, settle, verbose):
    """One start: (first paint in ms, PSS of the tree in KiB)."""
    with started(name, path, display, "qf-startup") as (process, first_paint_ms, tree):
        time.sleep(settle)
        if process.poll() is not None:
            raise RuntimeError(f"{name} ended while settling")
        parts = [(pid, command_name(pid), pss_kib(pid)) for pid in tree()]
        total = sum(kib for _, _, kib in parts)
        if verbose:
            detail = ", ".join(f"{comm} {kib / 1024:.1f}" for _, comm, kib in parts)
            print(f"    {name}: {first_paint_ms:.0f} ms, {total / 1024:.1f} MiB ({detail})")
        return first_paint_ms, total


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=Path("build"),
                        help="the build folder holding both programs (default: build)")
    parser.add_argument("--runs", type=int, default=5, help="measured starts per program")
    parser.add_argument("--warmup", type=int, default=1,
                        help="unmeasured starts per program first, to warm the file cache")
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds between the page load and the memory reading")
    parser.add_argument("--idle", type=float, default=0,
                        help="also measure CPU time and wake-ups over this many idle seconds")
    parser.add_argument("--verbose", action="store_true", help="print every run")
    args = parser.parse_args()

    paths = {name: (args.build / rel).resolve() for name, rel in PROGRAMS.items()}
    for name, path in paths.items():
        if not os.access(path, os.X_OK):
            fail(f"{path} is missing: cmake --build {args.build} --target {path.name}")

    xvfb, display = start_xvfb()
    results = {name: ([], []) for name in paths}
    try:
        for round_ in range(args.warmup + args.runs):
            measured = round_ >= args.warmup
            if args.verbose:
                print(f"  run {round_ + 1 - args.warmup}" if measured else "  warm-up")
            # Taking turns spreads the noise of a shared machine over both programs.
            for name, path in paths.items():
                paint, pss = run_once(name, path, display, args.settle, args.verbose)
                if measured:
                    results[name][0].append(paint)
                    results[name][1].append(pss)
        idle = {name: idle_once(name, path, display, args.settle, args.idle, args.verbose)
                for name, path in paths.items()} if args.idle > 0 else {}
    except RuntimeError as error:
        fail(str(error))
    finally:
        xvfb.terminate()
        xvfb.wait()

    median = {name: (statistics.median(p), statistics.median(m)) for name, (p, m) in results.items()}
    print(f"{'':12}{'first paint':>14}{'PSS (tree)':>14}   medians of {args.runs} runs")
    for name, (paint, pss) in median.items():
        print(f"{name:12}{paint:11.0f} ms{pss / 1024:10.1f} MiB")
    q, b = median["quillforge"], median["bare"]
    print(f"{'ratio':12}{q[0] / b[0]:14.2f}{q[1] / b[1]:14.2f}   quillforge / bare")
    if idle:
        print(f"{'':12}{'idle CPU':>14}{'wake-ups':>14}   over {args.idle:.0f} s after the load")
        for name, (cpu, wakeups) in idle.items():
            print(f"{name:12}{cpu:12.2f} s{wakeups:14d}")


if __name__ == "__main__":
    main()
