#!/usr/bin/python3
"""Runs vorn with the default schedule and with the guide-tree schedule (-q1) on the same chains and
compares wall time, peak memory, core, core RMSD and the mean TM-score of the pairwise alignments that
each multiple alignment induces.

    bench/compare_schedules.py [--vorn build/vorn] [--threads N] [--partial 0|1] [--modes default,q1]
                               [--jobs N] FAMILY ...
    bench/compare_schedules.py --score PREFIX ... [--jobs N]

--score scores results already written (PREFIX.txt, PREFIX.fasta and PREFIX.pdb of an earlier run),
for a run too long to repeat beside the other.

A family is DIR[:COUNT] (the first COUNT structure files of a directory, in name order) or @LISTFILE
(a vorn list file). Core and core RMSD are those of vorn's report. For the TM-score, every pair of
chains is scored with `TMalign A B -I pair.fasta`, A and B being C-alpha-only copies of the two chains
as vorn wrote them in P.pdb, and pair.fasta the two rows of P.fasta (residues without C-alpha turned
into gaps, so that each row is the chain as TM-align reads it); the score of a pair is the mean of its
two normalisations (by either chain's length). --jobs runs that many TM-align processes at a time.
"""

import argparse
import concurrent.futures
import itertools
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_aligners import read_fasta, read_pdb_chains, report_value, residues_for_row, timed  # noqa: E402

THREE_LETTER = {
    "A": "ALA", "R": "ARG", "N": "ASN", "D": "ASP", "C": "CYS", "Q": "GLN", "E": "GLU", "G": "GLY", "H": "HIS",
    "I": "ILE", "L": "LEU", "K": "LYS", "M": "MET", "F": "PHE", "P": "PRO", "S": "SER", "T": "THR", "W": "TRP",
    "Y": "TYR", "V": "VAL",
}


def family_arguments(spec):
    if spec.startswith("@"):
        return os.path.basename(spec[1:]), ["-L", os.path.abspath(spec[1:])]
    directory, _, count = spec.partition(":")
    names = sorted(n for n in os.listdir(directory) if n.endswith((".pdb", ".pdb.gz", ".ent", ".ent.gz")))
    if count:
        names = names[: int(count)]
    label = os.path.basename(directory.rstrip("/")) + (" " + count if count else "")
    return label, [os.path.abspath(os.path.join(directory, n)) for n in names]


def write_chains(fasta, pdb, work):
    """Per chain: a C-alpha-only PDB file and the row with residues without C-alpha as gaps."""
    rows = read_fasta(fasta)
    chains = read_pdb_chains(pdb)
    if len(rows) != len(chains):
        raise RuntimeError("P.fasta and P.pdb disagree")
    out = []
    for k, ((_, text), residues) in enumerate(zip(rows, chains)):
        letters = sum(1 for c in text if c not in "-.")
        chosen = residues_for_row(residues, letters)
        if chosen is None:
            raise RuntimeError("row %d does not match its chain" % k)
        row, lines, cursor, serial = [], [], 0, 0
        for c in text:
            if c in "-.":
                row.append("-")
                continue
            residue = chosen[cursor]
            cursor += 1
            if residue[1] is None:
                row.append("-")
                continue
            serial += 1
            x, y, z = residue[1]
            name = THREE_LETTER.get(c.upper(), "UNK")
            lines.append("ATOM  %5d  CA  %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00           C\n"
                         % (serial % 100000, name, serial % 10000, x, y, z))
            row.append(c.upper() if name != "UNK" else "X")
        path = os.path.join(work, "c%d.pdb" % k)
        with open(path, "w") as handle:
            handle.writelines(lines)
            handle.write("END\n")
        out.append((path, "".join(row)))
    return out


def tm_score(a, b, work, index):
    fasta = os.path.join(work, "pair%d.fasta" % index)
    with open(fasta, "w") as handle:
        handle.write(">a\n%s\n>b\n%s\n" % (a[1], b[1]))
    result = subprocess.run(["TMalign", a[0], b[0], "-I", fasta], capture_output=True, text=True)
    os.remove(fasta)
    scores = [float(line.split()[1]) for line in result.stdout.splitlines() if line.startswith("TM-score=")]
    return sum(scores) / len(scores) if scores else None


def mean_induced_tm(fasta, pdb, work, jobs):
    """The mean TM-score over every pair and the number of pairs scored."""
    chains = write_chains(fasta, pdb, work)
    pairs = list(itertools.combinations(range(len(chains)), 2))
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        scores = list(pool.map(lambda p: tm_score(chains[p[1][0]], chains[p[1][1]], work, p[0]), enumerate(pairs)))
    scored = [s for s in scores if s is not None]
    return (sum(scored) / len(scored) if scored else float("nan")), len(chains), len(scored)


def score_written(prefixes, jobs):
    print("| result | chains | core | core RMSD | mean induced TM-score | pairs |")
    print("|---|---|---|---|---|---|")
    for prefix in prefixes:
        work = tempfile.mkdtemp(prefix="vorn-schedules-")
        try:
            mean, chains, scored = mean_induced_tm(prefix + ".fasta", prefix + ".pdb", work, jobs)
            print("| %s | %d | %d | %.3f | %.4f | %d |" % (
                prefix, chains, report_value(prefix + ".txt", "Core Residues"),
                report_value(prefix + ".txt", "Core RMSD"), mean, scored))
            sys.stdout.flush()
        finally:
            shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vorn", default=os.path.join(os.path.dirname(__file__), "..", "build", "vorn"))
    parser.add_argument("--threads", type=int, default=0)
    parser.add_argument("--partial", default="1")
    parser.add_argument("--modes", default="default,q1")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--score", action="store_true")
    parser.add_argument("families", nargs="+")
    args = parser.parse_args()
    if args.score:
        score_written(args.families, args.jobs)
        return
    vorn = os.path.abspath(args.vorn)

    print("| family | chains | schedule | -p | wall s | peak MiB | core | core RMSD | mean induced TM-score | pairs |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for spec in args.families:
        label, files = family_arguments(spec)
        for mode in args.modes.split(","):
            work = tempfile.mkdtemp(prefix="vorn-schedules-")
            try:
                command = [vorn, "-d0", "-v0", "-o", "P", "-f", "pdb,txt,fasta", "-p" + args.partial]
                command += ["-q1"] if mode == "q1" else []
                command += ["-t", str(args.threads)] if args.threads else []
                elapsed, memory = timed(command + files, work)
                report = os.path.join(work, "P.txt")
                core = report_value(report, "Core Residues")
                core_rmsd = report_value(report, "Core RMSD")
                mean, chains, scored = mean_induced_tm(os.path.join(work, "P.fasta"), os.path.join(work, "P.pdb"),
                                                       work, args.jobs)
                print("| %s | %d | %s | %s | %.1f | %.0f | %d | %.3f | %.4f | %d |" % (
                    label, chains, "guide tree (-q1)" if mode == "q1" else "default", args.partial, elapsed,
                    memory, core, core_rmsd, mean, scored))
                sys.stdout.flush()
            finally:
                shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
