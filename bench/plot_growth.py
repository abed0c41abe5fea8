#!/usr/bin/python3
"""Plots the growth of the guide-tree schedule with the number of chains: wall time and peak memory of
each stage against the chain count, both axes logarithmic, as one SVG file (no plotting library
needed).

    bench/plot_growth.py ROWS.tsv OUT.svg

ROWS.tsv holds the "row" lines that bench/guide_tree_bench prints, one per run (other lines are
skipped): row, chains, threads, merges, positions, core RMSD, tree depth, then stage=seconds/MiB
fields.
"""

import math
import sys

COLOURS = ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2", "#7f7f7f"]


def read_rows(path):
    runs = []
    for line in open(path):
        fields = line.rstrip("\n").split("\t")
        if not fields or fields[0] != "row":
            continue
        stages = {}
        for item in fields[7:]:
            name, _, values = item.partition("=")
            seconds, _, peak = values.partition("/")
            stages[name] = (float(seconds), float(peak))
        runs.append((int(fields[1]), stages))
    runs.sort()
    return runs


def panel(out, x0, y0, width, height, runs, index, title, unit):
    """One log-log panel: a line per stage of value `index` (0 seconds, 1 MiB) against the chain count."""
    names = [n for n in runs[0][1] if all(n in r[1] for r in runs)]
    xs = [r[0] for r in runs]
    values = [r[1][n][index] for r in runs for n in names if r[1][n][index] > 0]
    lo_x, hi_x = math.log10(min(xs)), math.log10(max(xs))
    lo_y, hi_y = math.floor(math.log10(min(values))), math.ceil(math.log10(max(values)))
    hi_x = hi_x if hi_x > lo_x else lo_x + 1
    hi_y = hi_y if hi_y > lo_y else lo_y + 1

    def px(x):
        return x0 + (math.log10(x) - lo_x) / (hi_x - lo_x) * width

    def py(y):
        return y0 + height - (math.log10(y) - lo_y) / (hi_y - lo_y) * height

    out.append('<rect x="%g" y="%g" width="%g" height="%g" fill="none" stroke="#333"/>' % (x0, y0, width, height))
    out.append('<text x="%g" y="%g" font-size="14" text-anchor="middle">%s</text>' % (x0 + width / 2, y0 - 10, title))
    for e in range(int(lo_y), int(hi_y) + 1):
        y = py(10 ** e)
        out.append('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="#ddd"/>' % (x0, y, x0 + width, y))
        out.append('<text x="%g" y="%g" font-size="11" text-anchor="end">%g %s</text>' % (x0 - 5, y + 4, 10 ** e, unit))
    for x in xs:
        out.append('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="#eee"/>' % (px(x), y0, px(x), y0 + height))
        out.append('<text x="%g" y="%g" font-size="11" text-anchor="middle">%d</text>' % (px(x), y0 + height + 15, x))
    out.append('<text x="%g" y="%g" font-size="12" text-anchor="middle">chains</text>' % (x0 + width / 2, y0 + height + 32))
    for k, name in enumerate(names):
        colour = COLOURS[k % len(COLOURS)]
        points = [(px(r[0]), py(r[1][name][index])) for r in runs if r[1][name][index] > 0]
        if len(points) > 1:
            out.append('<polyline fill="none" stroke="%s" stroke-width="2" points="%s"/>' % (
                colour, " ".join("%.1f,%.1f" % p for p in points)))
        for x, y in points:
            out.append('<circle cx="%.1f" cy="%.1f" r="3" fill="%s"/>' % (x, y, colour))
        out.append('<text x="%g" y="%g" font-size="11" fill="%s">%s</text>' % (x0 + width + 10, y0 + 14 + 16 * k,
                                                                               colour, name))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    runs = read_rows(sys.argv[1])
    if not runs:
        sys.exit("no row lines in %s" % sys.argv[1])
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="1100" height="420" font-family="sans-serif">',
           '<rect width="1100" height="420" fill="white"/>']
    panel(out, 90, 40, 320, 320, runs, 0, "wall time per stage", "s")
    panel(out, 640, 40, 320, 320, runs, 1, "peak memory per stage", "MiB")
    out.append("</svg>")
    with open(sys.argv[2], "w") as handle:
        handle.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
