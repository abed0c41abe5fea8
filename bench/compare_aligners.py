#!/usr/bin/python3
"""Runs vorn beside MUSTANG and TM-align (all pairs) on families of structures and compares wall time,
core size and core RMSD.

    bench/compare_aligners.py [--vorn build/vorn] [--before OTHER_VORN] [--threads 1,0] [--rounds N]
                              [--tools vorn,mustang,tmalign] FAMILY[:COUNT] ...

A family is a directory of PDB files (plain or .gz); COUNT takes the first COUNT files in name order.
The core of an aligner is the set of alignment columns in which every chain has a residue with a
C-alpha; its RMSD is the root of the mean over those columns of the mean squared pairwise C-alpha
distance in the aligner's own superposition. "MUSTANG core at vorn's RMSD" keeps MUSTANG's best columns
while their RMSD stays at or below vorn's, so that both cores are compared at equal RMSD.

vorn runs once per thread setting of --threads (0: its default of one thread per processor it may
use), and --before adds the same runs of another vorn build. "speed-up" is the -t 1 time of the same
build over the row's time; the last two columns divide the time of this build's runs (the default,
and -t 1) by the tool's. "load" is the machine's one-minute load average as the row's run started.
With --rounds N every vorn run is made N times, the builds taking turns (the first round this build
first, the next the other first, and so on), and a row shows the median wall time and the highest
peak: on a machine whose speed changes from minute to minute, neither build then has the quieter minutes.
"""

import argparse
import gzip
import itertools
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time


def read_fasta(path):
    rows, name = [], None
    with open(path) as handle:
        for line in handle:
            line = line.rstrip("\n")
            if line.startswith(">"):
                name = line[1:]
                rows.append([name, ""])
            elif name is not None:
                rows[-1][1] += line.strip()
    return rows


def read_pdb_chains(path):
    """Chains in file order; each a list of residues (record kind, C-alpha or None)."""
    chains, current, last_key = [], None, None
    with open(path) as handle:
        for line in handle:
            record = line[:6]
            if record.startswith("TER") or record.startswith("MODEL"):
                current, last_key = None, None
                continue
            if record not in ("ATOM  ", "HETATM"):
                continue
            chain_id = line[21]
            key = (chain_id, line[22:27])
            if current is None or chain_id != current[0]:
                current = (chain_id, [])
                chains.append(current)
                last_key = None
            if key != last_key:
                current[1].append([record, None])
                last_key = key
            if line[12:16] == " CA ":
                current[1][-1][1] = (float(line[30:38]), float(line[38:46]), float(line[46:54]))
    return [residues for _, residues in chains]


def residues_for_row(residues, letters):
    """The residue list that matches the row's letters one to one."""
    for keep in (lambda r: True, lambda r: r[0] == "ATOM  ", lambda r: r[1] is not None):
        chosen = [r for r in residues if keep(r)]
        if len(chosen) == letters:
            return chosen
    return None


def column_msd(points):
    pairs = list(itertools.combinations(points, 2))
    return sum((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2 + (a[2] - b[2]) ** 2 for a, b in pairs) / len(pairs)


def core_columns(fasta, pdb):
    """Mean squared pairwise distance of every core column, or None when the files do not match."""
    rows = read_fasta(fasta)
    chains = read_pdb_chains(pdb)
    if len(rows) != len(chains) or not rows:
        return None
    mapped = []
    for (_, text), residues in zip(rows, chains):
        letters = sum(1 for c in text if c not in "-.")
        chosen = residues_for_row(residues, letters)
        if chosen is None:
            return None
        mapped.append(chosen)
    width = min(len(text) for _, text in rows)
    cursors = [0] * len(rows)
    columns = []
    for col in range(width):
        points = []
        for k, (_, text) in enumerate(rows):
            if text[col] in "-.":
                points.append(None)
            else:
                points.append(mapped[k][cursors[k]][1])
                cursors[k] += 1
        if all(p is not None for p in points):
            columns.append(column_msd(points))
    return columns


def rmsd(columns):
    return math.sqrt(sum(columns) / len(columns)) if columns else 0.0


def core_at_rmsd(columns, limit):
    total, count = 0.0, 0
    for value in sorted(columns):
        if math.sqrt((total + value) / (count + 1)) > limit + 1e-9:
            break
        total, count = total + value, count + 1
    return count


def timed(command, cwd):
    """Wall time in seconds and peak resident memory in MiB of one command."""
    start = time.perf_counter()
    process = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(process.pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss / 1024.0


def family_files(spec):
    directory, _, count = spec.partition(":")
    names = sorted(n for n in os.listdir(directory) if n.endswith((".pdb", ".pdb.gz", ".ent", ".ent.gz")))
    if count:
        names = names[: int(count)]
    return directory, names


def report_value(path, label):
    if not os.path.exists(path):
        return None
    for line in open(path):
        if line.startswith(label):
            return float(line.split(": ")[1])
    return None


def thread_label(threads):
    return "default" if threads == 0 else str(threads)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vorn", default=os.path.join(os.path.dirname(__file__), "..", "build", "vorn"))
    parser.add_argument("--before", default="", help="another vorn build to run the same way, for before/after")
    parser.add_argument("--threads", default="0", help="comma-separated vorn -t values (0: vorn's default)")
    parser.add_argument("--tools", default="vorn,mustang,tmalign", help="comma-separated tools to run")
    parser.add_argument("--rounds", type=int, default=1, help="runs of each vorn build and thread setting, in turn")
    parser.add_argument("families", nargs="+")
    args = parser.parse_args()
    builds = [("vorn", os.path.abspath(args.vorn))]
    if args.before:
        builds.append(("vorn before", os.path.abspath(args.before)))
    thread_settings = [int(t) for t in args.threads.split(",")]
    tools = args.tools.split(",")

    print("| family | chains | tool | threads | wall s | speed-up | peak MiB | core | core RMSD "
          "| MUSTANG core at vorn's RMSD | vorn / tool | vorn -t 1 / tool | load |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for spec in args.families:
        directory, names = family_files(spec)
        label = os.path.basename(directory.rstrip("/")) + (" " + spec.partition(":")[2] if ":" in spec else "")
        work = tempfile.mkdtemp(prefix="vorn-compare-")
        try:
            plain = []
            for name in names:
                source = os.path.join(directory, name)
                target = os.path.join(work, name[:-3] if name.endswith(".gz") else name)
                opener = gzip.open if name.endswith(".gz") else open
                with opener(source, "rb") as src, open(target, "wb") as dst:
                    shutil.copyfileobj(src, dst)
                plain.append(os.path.basename(target))

            rows = []
            times = {}  # (build, threads) -> wall seconds
            vorn_rmsd = None
            if "vorn" in tools:
                runs = {}  # (build, threads) -> [(wall seconds, peak MiB, load)], core and its RMSD
                for round_number in range(max(1, args.rounds)):
                    for threads in thread_settings:
                        turn = builds if round_number % 2 == 0 else builds[::-1]
                        for build, binary in turn:
                            load = os.getloadavg()[0]
                            command = [binary, "-d0", "-o", "v"] + (["-t", str(threads)] if threads else [])
                            # vorn reads the files as they are, compressed or not.
                            elapsed, memory = timed(
                                command + [os.path.abspath(os.path.join(directory, n)) for n in names], work)
                            core = report_value(os.path.join(work, "v.txt"), "Core Residues")
                            core_rmsd = report_value(os.path.join(work, "v.txt"), "Core RMSD")
                            runs.setdefault((build, threads), ([], core, core_rmsd))[0].append((elapsed, memory, load))
                for build, _ in builds:
                    for threads in thread_settings:
                        measured, core, core_rmsd = runs[(build, threads)]
                        walls = sorted(m[0] for m in measured)
                        elapsed = walls[len(walls) // 2] if len(walls) % 2 else (walls[len(walls) // 2 - 1] + walls[len(walls) // 2]) / 2
                        memory = max(m[1] for m in measured)
                        load = measured[0][2]
                        times[(build, threads)] = elapsed
                        if build == "vorn" and (vorn_rmsd is None or threads == 0):
                            vorn_rmsd = core_rmsd
                        single = times.get((build, 1))
                        speedup = "%.2f" % (single / elapsed) if single and threads != 1 else ""
                        rows.append([build, thread_label(threads), elapsed, speedup, memory,
                                     "%d" % core if core is not None else "?",
                                     "%.3f" % core_rmsd if core_rmsd is not None else "?", "", "", "", load])
            default_time = times.get(("vorn", 0))
            single_time = times.get(("vorn", 1))

            def ratios(elapsed):
                return ("%.2f" % (default_time / elapsed) if default_time else "",
                        "%.2f" % (single_time / elapsed) if single_time else "")

            if "mustang" in tools and shutil.which("mustang"):
                load = os.getloadavg()[0]
                elapsed, memory = timed(["mustang", "-i", *plain, "-o", "m", "-F", "fasta"], work)
                columns = core_columns(os.path.join(work, "m.afasta"), os.path.join(work, "m.pdb"))
                at_equal = str(core_at_rmsd(columns, vorn_rmsd)) if columns is not None and vorn_rmsd is not None else ""
                rows.append(["MUSTANG", "1", elapsed, "", memory, str(len(columns)) if columns is not None else "?",
                             "%.3f" % rmsd(columns) if columns is not None else "?", at_equal, *ratios(elapsed), load])
            if "tmalign" in tools and shutil.which("TMalign"):
                load = os.getloadavg()[0]
                elapsed, memory = 0.0, 0.0
                for a, b in itertools.combinations(plain, 2):
                    seconds, peak = timed(["TMalign", a, b], work)
                    elapsed, memory = elapsed + seconds, max(memory, peak)
                rows.append(["TM-align, all pairs", "1", elapsed, "", memory, "", "", "", *ratios(elapsed), load])
            for tool, threads, elapsed, speedup, memory, core, core_rmsd, at_equal, ratio, single_ratio, load in rows:
                print("| %s | %d | %s | %s | %.2f | %s | %.0f | %s | %s | %s | %s | %s | %.0f |" % (
                    label, len(names), tool, threads, elapsed, speedup, memory, core, core_rmsd, at_equal, ratio,
                    single_ratio, load))
            sys.stdout.flush()
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
