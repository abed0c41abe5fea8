"""Runs inside PyMOL after a .pml script and prints what PyMOL holds, one record a line.

usage: python3 -m pymol -cq SCRIPT.pml pymol_check.py [-- SPT PDB]
  "object<TAB>name<TAB>atoms" for every object, "selection<TAB>name<TAB>atoms<TAB>r,g,b" for every
  named selection (the colour of its first atom, "-" when it is empty); with a RasMol script and the
  PDB file it colours, "expected<TAB>member<TAB>atoms": the atoms of that member's RasMol ranges,
  each range from its first to its last residue in file order.
"""
import re
import sys

from pymol import cmd, stored

RANGE = re.compile(r"(-?\d+)([A-Za-z]?)-(-?\d+)([A-Za-z]?)(?::(.))?")


def report():
    for name in cmd.get_names("objects"):
        print(f"object\t{name}\t{cmd.count_atoms(name)}")
    for name in cmd.get_names("selections"):
        count = cmd.count_atoms(name)
        colour = "-"
        if count:
            stored.colours = []
            cmd.iterate(f"first ({name})", "stored.colours.append(color)")
            colour = ",".join(str(round(v * 255)) for v in cmd.get_color_tuple(stored.colours[0]))
        print(f"selection\t{name}\t{count}\t{colour}")


def rasmol_members(spt):
    """The ranges of each member: consecutive "select" lines up to a change of colour."""
    members, ranges, colour = [], [], None
    for line in open(spt).read().splitlines():
        if line.startswith("select ") and line != "select all":
            for item in filter(None, line[len("select "):].split(",")):
                m = RANGE.fullmatch(item)
                ranges.append((m.group(5) or " ", (int(m.group(1)), m.group(2) or " "),
                               (int(m.group(3)), m.group(4) or " ")))
        elif line.startswith("color "):
            if line != colour:
                members.append([])
            members[-1].extend(ranges)
            ranges, colour = [], line
    return members


def expected_counts(spt, pdb):
    keys = [(line[21], (int(line[22:26]), line[26]))
            for line in open(pdb, encoding="latin-1").read().splitlines()
            if line.startswith(("ATOM  ", "HETATM"))]
    for member, ranges in enumerate(rasmol_members(spt)):
        total = 0
        for chain, first, last in ranges:
            inside, seen_last = False, False
            for key in keys:
                if not inside and key == (chain, first):
                    inside = True
                if inside:
                    if seen_last and key != (chain, last):
                        break
                    if key[0] != chain:
                        break
                    total += 1
                    seen_last = seen_last or key == (chain, last)
        print(f"expected\t{member}\t{total}")


report()
if len(sys.argv) == 3:
    expected_counts(sys.argv[1], sys.argv[2])
