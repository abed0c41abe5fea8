"""Reads a result file with an independent reader and prints what it found, one record a line.

usage: read_back.py FORMAT FILE
  fasta, pir  Biopython SeqIO -> "id<TAB>sequence"
  msf         Biopython AlignIO, after a "!!AA_MULTIPLE_ALIGNMENT" first line, which that reader
              needs -> "id<TAB>sequence<TAB>Check: of the Name: line<TAB>GCG checksum of the sequence"
  seqret      EMBOSS seqret on the file as it is, converted to FASTA -> "id<TAB>sequence"
  newick      Biopython Phylo -> "tree<TAB>the tree as the text report writes it", then "leaf<TAB>name"
              per leaf in order; names as the Latin-1 bytes they were read from
  pdb         gemmi -> "atom<TAB>chain<TAB>number<TAB>icode<TAB>residue<TAB>atom<TAB>x<TAB>y<TAB>z<TAB>
              het flag<TAB>element<TAB>charge", then Biopython's SEQRES reader ->
              "seqres<TAB>chain<TAB>one-letter sequence"
Exit status 2 when the reader itself is not installed (the caller skips), 1 when it fails on the file.
"""
import importlib.util
import re
import shutil
import subprocess
import sys
import tempfile

NEEDS = {"fasta": ["Bio"], "pir": ["Bio"], "msf": ["Bio"], "seqret": [], "pdb": ["Bio", "gemmi"], "newick": ["Bio"]}


def missing_reader(kind):
    if kind == "seqret" and shutil.which("seqret") is None:
        return "seqret (EMBOSS) is not installed"
    for module in NEEDS[kind]:
        if importlib.util.find_spec(module) is None:
            return f"python module {module} is not installed"
    return None


def gcg_checksum(sequence):
    return sum((i % 57 + 1) * ord(c.upper()) for i, c in enumerate(sequence)) % 10000


def read_sequences(kind, path):
    from Bio import SeqIO
    for record in SeqIO.parse(path, kind):
        print(f"{record.id}\t{record.seq}")
    return 0


def read_msf(path):
    from Bio import AlignIO
    with open(path) as source:
        text = source.read()
    declared = dict(re.findall(r"^\s*Name:\s+(\S+)\s+Len:\s+\d+\s+Check:\s+(\d+)", text, re.M))
    with tempfile.NamedTemporaryFile("w", suffix=".msf") as marked:
        marked.write("!!AA_MULTIPLE_ALIGNMENT\n" + text)
        marked.flush()
        for record in AlignIO.read(marked.name, "msf"):
            sequence = str(record.seq)
            print(f"{record.id}\t{sequence}\t{declared.get(record.id, '?')}\t{gcg_checksum(sequence)}")
    return 0


def read_seqret(path):
    result = subprocess.run(["seqret", "-auto", "-sequence", "msf::" + path, "-osformat2", "fasta",
                             "-outseq", "stdout"], capture_output=True, text=True)
    if result.returncode != 0:
        print(result.stderr, file=sys.stderr)
        return 1
    name, parts = None, []
    for line in result.stdout.splitlines() + [">"]:
        if line.startswith(">"):
            if name is not None:
                print(f"{name}\t{''.join(parts)}")
            name, parts = (line[1:].split() or [""])[0], []
        else:
            parts.append(line.strip())
    return 0


def read_pdb(path):
    import gemmi
    from Bio import SeqIO
    structure = gemmi.read_structure(path)
    for chain in structure[0]:
        for residue in chain:
            for atom in residue:
                print("\t".join(["atom", chain.name, str(residue.seqid.num), residue.seqid.icode, residue.name,
                                 atom.name, f"{atom.pos.x:.3f}", f"{atom.pos.y:.3f}", f"{atom.pos.z:.3f}",
                                 residue.het_flag, atom.element.name, str(atom.charge)]))
    for record in SeqIO.parse(path, "pdb-seqres"):
        print(f"seqres\t{record.annotations['chain']}\t{record.seq}")
    return 0


def read_newick(path):
    from Bio import Phylo
    tree = Phylo.read(path, "newick")

    def report_form(clade):
        if clade.is_terminal():
            return clade.name or ""
        if len(clade.clades) != 2:
            raise ValueError(f"a merge with {len(clade.clades)} children")
        return "(" + report_form(clade.clades[0]) + ", " + report_form(clade.clades[1]) + ")"

    out = sys.stdout.buffer
    out.write(b"tree\t" + report_form(tree.root).encode("latin-1") + b"\n")
    for leaf in tree.get_terminals():
        out.write(b"leaf\t" + (leaf.name or "").encode("latin-1") + b"\n")
    return 0


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in NEEDS:
        print(__doc__, file=sys.stderr)
        return 1
    kind, path = sys.argv[1], sys.argv[2]
    missing = missing_reader(kind)
    if missing:
        print(missing, file=sys.stderr)
        return 2
    if kind in ("fasta", "pir"):
        return read_sequences(kind, path)
    if kind == "msf":
        return read_msf(path)
    if kind == "seqret":
        return read_seqret(path)
    if kind == "newick":
        return read_newick(path)
    return read_pdb(path)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:  # a reader that rejects the file
        print(f"{type(error).__name__}: {error}", file=sys.stderr)
        sys.exit(1)
