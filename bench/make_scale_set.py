#!/usr/bin/python3
"""Writes a scale set for the large-set benchmarks: the ldh chains of a source directory (by default the
225 lactate/malate dehydrogenase chains of the Debian package theseus-examples) and, up to the requested
count, copies of them whose coordinates are moved by small seeded random displacements.

    bench/make_scale_set.py OUTDIR COUNT [COUNT ...] [--source DIR] [--sigma 0.2] [--seed 1]

OUTDIR receives the structures (gzip PDB files: the originals as they are, then copy_NNNN_<name>.pdb.gz)
and, for each COUNT, a list file OUTDIR/list_COUNT.txt naming the first COUNT structures, for `-L`.
A COUNT below the number of originals takes the first originals in name order. Copy k is original
k mod n moved atom by atom by a normal deviate of standard deviation --sigma Angstrom in each
coordinate (clamped to three sigma), drawn from a generator seeded with (--seed, k): the same arguments
always give the same files, and every copy differs from every other.
"""

import argparse
import gzip
import os
import random
import shutil
import sys

DEFAULT_SOURCE = "/usr/share/doc/theseus/examples/ldh"


def displaced(lines, rng, sigma):
    out = []
    limit = 3.0 * sigma
    for line in lines:
        if line.startswith(("ATOM  ", "HETATM")) and len(line) >= 54:
            try:
                xyz = [float(line[30:38]), float(line[38:46]), float(line[46:54])]
            except ValueError:
                out.append(line)
                continue
            moved = []
            for value in xyz:
                step = max(-limit, min(limit, rng.gauss(0.0, sigma)))
                moved.append(value + step)
            line = line[:30] + "".join("%8.3f" % v for v in moved) + line[54:]
        out.append(line)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("outdir")
    parser.add_argument("counts", type=int, nargs="+")
    parser.add_argument("--source", default=DEFAULT_SOURCE)
    parser.add_argument("--sigma", type=float, default=0.2)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    originals = sorted(f for f in os.listdir(args.source) if f.endswith((".pdb", ".pdb.gz", ".ent", ".ent.gz")))
    if not originals:
        sys.exit("no structures in %s" % args.source)
    if min(args.counts) < 1:
        sys.exit("counts must be positive")
    os.makedirs(args.outdir, exist_ok=True)

    total = max(args.counts)
    names = []
    for name in originals[:total]:
        target = os.path.join(args.outdir, name)
        if not os.path.exists(target):
            shutil.copyfile(os.path.join(args.source, name), target)
        names.append(name)

    texts = {}
    for k in range(len(originals), total):
        base = originals[k % len(originals)]
        stem = base[:-3] if base.endswith(".gz") else base
        name = "copy_%04d_%s.gz" % (k, stem)
        target = os.path.join(args.outdir, name)
        if not os.path.exists(target):
            if base not in texts:
                path = os.path.join(args.source, base)
                opener = gzip.open if base.endswith(".gz") else open
                with opener(path, "rt") as handle:
                    texts[base] = handle.read().splitlines(keepends=True)
            rng = random.Random("%d:%d" % (args.seed, k))
            text = "".join(displaced(texts[base], rng, args.sigma)).encode()
            with open(target + ".tmp", "wb") as raw:
                with gzip.GzipFile(filename="", mode="wb", compresslevel=6, fileobj=raw, mtime=0) as handle:
                    handle.write(text)
            os.replace(target + ".tmp", target)
        names.append(name)

    for count in sorted(set(args.counts)):
        path = os.path.join(args.outdir, "list_%d.txt" % count)
        with open(path, "w") as handle:
            for name in names[:count]:
                handle.write(os.path.join(os.path.abspath(args.outdir), name) + "\n")
        print(path)


if __name__ == "__main__":
    main()
