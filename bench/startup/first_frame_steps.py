#!/usr/bin/env python3
"""The first frame step by step: from the launch frame's mark to the probe's report.

Launches each command in turn (alternating, so that all see the same machine state) with Qt's
render-loop timing on (QSG_RENDER_TIMING=1) and Qt's log lines stamped with the monotonic clock
(QT_MESSAGE_PATTERN with %{time boot}), the same clock as the start-up marks
(VELN_BENCH_LAUNCH_NS=0), and prints the medians of:

  expose   launch-frame-built to the render loop's first polish and sync
  thread   to the render thread's first frame (thread started, context made, QRhi created)
  frame    the first frame drawn: sync + render + swap (Qt's own figures beside it)
  report   the end of its swap to the first-frame-presented mark
  total    launch-frame-built to first-frame-presented

Qt prints its timing in whole milliseconds, so single steps are exact to about 1 ms. Run it as
the start-up benchmark runs: scripts/with-keyring xvfb-run -a bench/startup/first_frame_steps.py
--runs 15 "build/host/veln-vpn --benchmark-first-frame" "build/bench/startup/bench_bare_window --text"
"""
import argparse
import os
import re
import shlex
import statistics
import subprocess
import sys

MARK = re.compile(r"^startup-mark ([\d.]+) (\S+)")
QT_LINE = re.compile(r"^\s*([\d.]+) (\S+) (.*)$")
RENDERED = re.compile(r"frame rendered in (\d+)ms, sync=(\d+), render=(\d+), swap=(\d+)")


def launch(command):
    env = dict(os.environ)
    env.update(QSG_RENDER_TIMING="1", VELN_BENCH_LAUNCH_NS="0",
               QT_MESSAGE_PATTERN="%{time boot} %{category} %{message}")
    done = subprocess.run(shlex.split(command), env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=60)
    marks, events = {}, []
    for line in done.stdout.splitlines():
        if m := MARK.match(line):
            marks.setdefault(m.group(2), float(m.group(1)))
        elif m := QT_LINE.match(line):
            if m.group(2).startswith("qt.scenegraph.time.renderloop"):
                events.append((float(m.group(1)) * 1000, m.group(3)))
    if "launch-frame-built" not in marks or "first-frame-presented" not in marks:
        sys.exit(f"{command}: no launch-frame-built or first-frame-presented mark (exit {done.returncode})")
    start, end = marks["launch-frame-built"], marks["first-frame-presented"]
    # Qt stamps whole milliseconds; the mark may fall inside the millisecond of the first polish.
    after = [(t, text) for t, text in events if start - 1 <= t <= end + 1]
    polish = next(t for t, text in after if "[gui thread] polishAndSync: start" in text)
    thread = next(t for t, text in after if "syncAndRender: start" in text)
    # The render thread's very first pass draws nothing (it only makes the swap chain).
    frame = next((t, RENDERED.search(text)) for t, text in after
                 if RENDERED.search(text) and RENDERED.search(text).group(1, 2, 3, 4) != ("0", "0", "0", "0"))
    sync, render, swap = (float(x) for x in frame[1].group(2, 3, 4))
    return {"expose": polish - start, "thread": thread - polish, "frame": frame[0] - thread,
            "sync": sync, "render": render, "swap": swap, "report": end - frame[0], "total": end - start}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("commands", nargs="+", help="a command line each, quoted")
    args = parser.parse_args()
    samples = {c: [] for c in args.commands}
    for _ in range(args.runs):
        for command in args.commands:
            samples[command].append(launch(command))
    keys = ["expose", "thread", "frame", "sync", "render", "swap", "report", "total"]
    print(f"first frame step by step, medians of {args.runs} alternating launches, ms")
    print(f"  {'':44} " + " ".join(f"{k:>7}" for k in keys))
    for command, rows in samples.items():
        print(f"  {command[-44:]:44} " + " ".join(f"{statistics.median(r[k] for r in rows):7.1f}" for k in keys))


if __name__ == "__main__":
    main()
