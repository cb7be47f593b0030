#!/usr/bin/env python3
"""How build/tools/gxpack grows with the labels of a script, against a floor that reads the same text.

For each size (10,000 to 200,000 labels by default) the script writes a game folder whose
"scripts/main.txt" holds that many labels, each with a message line and a jump to the next label
(three lines per label, as an author's long script has them), then runs, alternating, `gxpack`
on the folder and the floor, `wc` on the same script (a program that reads every byte of the text
once), --runs times each. It prints the medians of wall and CPU time per size, the time per label,
gxpack against the floor, and the growth between sizes: the exponent k of time ~ labels^k (1 is
linear, 2 quadratic). Target: k at most 1.2 from the smallest to the largest size.

A gxpack run that fails (a status other than 0, or any output) stops the script: a broken pack
is not a time.

Usage: python3 bench/gxpack_labels.py [--build build] [--sizes 10000,20000,50000,100000,200000]
                                      [--runs 5]
Standard library only.
"""
import argparse
import math
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def write_game(folder, labels):
    os.makedirs(os.path.join(folder, "scripts"), exist_ok=True)
    lines = ["*MAIN", 'jump("L1")']
    for i in range(1, labels + 1):
        lines.append("*L%d" % i)
        lines.append("> %d" % i)
        lines.append('jump("L%d")' % (i % labels + 1))
    path = os.path.join(folder, "scripts", "main.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return path


def timed(command):
    """Runs the command; returns (wall seconds, CPU seconds, status, output)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, done.returncode, done.stdout.decode("utf-8", "replace")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--sizes", default="10000,20000,50000,100000,200000")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    gxpack = os.path.abspath(os.path.join(args.build, "tools", "gxpack"))
    wc = shutil.which("wc")
    if not os.access(gxpack, os.X_OK):
        sys.exit("no %s: build it with cmake --build %s --target gxpack" % (gxpack, args.build))
    if not wc:
        sys.exit("no wc on the PATH for the floor")
    sizes = [int(s) for s in args.sizes.split(",")]

    rows = []
    with tempfile.TemporaryDirectory(prefix="gxpack-bench-") as root:
        for labels in sizes:
            folder = os.path.join(root, "g%d" % labels)
            script = write_game(folder, labels)
            pack, floor = [], []
            for _ in range(args.runs):
                wall, cpu, status, output = timed([gxpack, folder])
                if status != 0 or output:
                    sys.exit("gxpack failed on %d labels (status %d):\n%s" % (labels, status, output))
                pack.append((wall, cpu))
                wall, cpu, status, _ = timed([wc, script])
                if status != 0:
                    sys.exit("the floor failed on %d labels" % labels)
                floor.append((wall, cpu))
            rows.append((labels, os.path.getsize(script),
                         statistics.median(w for w, _ in pack), statistics.median(c for _, c in pack),
                         statistics.median(w for w, _ in floor), statistics.median(c for _, c in floor)))

    print("%8s %9s %10s %10s %9s %9s %9s %8s" % ("labels", "text KiB", "pack ms", "pack cpu", "floor ms",
                                                 "floor cpu", "us/label", "x floor"))
    for labels, size, wall, cpu, fwall, fcpu in rows:
        print("%8d %9d %10.1f %10.1f %9.1f %9.1f %9.2f %8.1f" % (labels, size // 1024, wall * 1e3, cpu * 1e3,
                                                                  fwall * 1e3, fcpu * 1e3, wall * 1e6 / labels,
                                                                  wall / fwall if fwall > 0 else float("inf")))
    print("growth (time ~ labels^k, wall):")
    for (n1, _, t1, _, _, _), (n2, _, t2, _, _, _) in zip(rows, rows[1:]):
        print("  %7d -> %7d: k = %.2f" % (n1, n2, math.log(t2 / t1) / math.log(n2 / n1)))
    k = math.log(rows[-1][2] / rows[0][2]) / math.log(rows[-1][0] / rows[0][0])
    print("  %7d -> %7d: k = %.2f (target at most 1.2): %s" % (rows[0][0], rows[-1][0], k,
                                                                 "met" if k <= 1.2 else "NOT met"))
    return 0 if k <= 1.2 else 1


if __name__ == "__main__":
    sys.exit(main())
