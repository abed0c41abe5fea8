// Small alignments built by hand for the writer tests: chains of one-letter sequences with one
// C-alpha atom per residue, their aligned structures, cells and blocks.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "align/alignment_operations.hpp"
#include "pdb/residue_codes.hpp"
#include "pdb/structure.hpp"
#include "tests/test_support.hpp"

namespace vorn::test {

// The residue name of a one-letter code, and its code as the residue table gives it.
inline const char* residueNameOf(char letter) {
    static const char* const names[] = {"VAL", "ILE", "PHE", "TYR", "TRP", "ALA", "MET", "LEU", "HIS", "GLY",
                                        "CYS", "SER", "THR", "ASN", "PRO", "GLN", "ASP", "GLU", "LYS", "ARG"};
    const char* found = std::strchr(RESIDUE_LETTERS, letter);
    const long index = found ? found - RESIDUE_LETTERS : 20;
    return index < 20 ? names[index] : "UNK";
}

inline ResidueCode codeOfLetter(char letter) {
    const char* found = std::strchr(RESIDUE_LETTERS, letter);
    const long index = found ? found - RESIDUE_LETTERS : 20;
    return static_cast<ResidueCode>(index < 20 ? index : 20);
}

class AlignmentFixture {
public:
    // A member whose chain holds one residue per letter, numbered from firstNumber, each with one
    // C-alpha atom. Returns the member's index.
    int addMember(const std::string& displayName, char chainId, const std::string& letters, int firstNumber = 1) {
        auto chain = std::make_unique<PdbChain>();
        chain->displayName = displayName;
        chain->chainId = chainId;
        chain->sequence.name = displayName;
        for (std::size_t i = 0; i < letters.size(); ++i) {
            PdbResidue residue;
            std::snprintf(residue.name, sizeof residue.name, "%s", residueNameOf(letters[i]));
            residue.number = firstNumber + static_cast<int>(i);
            residue.insertionCode = ' ';
            residue.firstAtom = residue.lastAtom = static_cast<int>(i);
            chain->residues.push_back(residue);
            chain->sequence.codes.push_back(codeOfLetter(letters[i]));
            PdbAtom atom;
            std::snprintf(atom.name, sizeof atom.name, " CA ");
            std::snprintf(atom.element, sizeof atom.element, " C");
            std::snprintf(atom.residueName, sizeof atom.residueName, "%s", residue.name);
            atom.x = 1.5 * static_cast<double>(i);
            atom.y = static_cast<double>(chains_.size());
            atom.z = -0.25 * static_cast<double>(i);
            atom.occupancy = 1.0f;
            atom.residueIndex = static_cast<int>(i);
            atom.residueNumber = residue.number;
            chain->atoms.push_back(atom);
        }
        auto structure = std::make_unique<AlignedStructure>();
        structure->chain = chain.get();
        structure->residueCount = static_cast<int>(letters.size());
        structure->inputIndex = static_cast<int>(structures_.size());
        for (std::size_t i = 0; i < letters.size(); ++i) {
            AlignedResidue residue;
            residue.present = 1;
            residue.residueIndex = static_cast<int>(i);
            residue.letter = letters[i];
            residue.ca = {chain->atoms[i].x, chain->atoms[i].y, chain->atoms[i].z};
            structure->residues.push_back(residue);
        }
        alignment_.members.push_back(structure.get());
        chains_.push_back(std::move(chain));
        structures_.push_back(std::move(structure));
        return static_cast<int>(structures_.size()) - 1;
    }

    // The cells of every member, one residue index per position, -1 for an absent cell.
    void setCells(const std::vector<std::vector<int>>& cells) {
        alignment_.rows.assign(cells.size(), AlignmentRow{});
        alignment_.positionCount = cells.empty() ? 0 : static_cast<int>(cells[0].size());
        for (std::size_t m = 0; m < cells.size(); ++m) {
            alignment_.rows[m].weight = 1.0 / static_cast<double>(cells.size());
            for (int index : cells[m]) {
                AlignedResidue cell;
                if (index >= 0) cell = structures_[m]->residues[index];
                cell.present = index >= 0 ? 1 : 0;
                cell.residueIndex = index >= 0 ? index : 0;
                alignment_.rows[m].cells.push_back(cell);
            }
        }
    }

    void addBlock(int first, int last) { alignment_.blocks.push_back({first, last}); }

    // A guide tree merging the members left to right: ((0, 1), 2) ...
    void chainGuideTree() {
        GuideTree tree;
        tree.nodes.push_back({0, -1, -1});
        for (int m = 1; m < static_cast<int>(structures_.size()); ++m) {
            GuideTree leaf;
            leaf.nodes.push_back({m, -1, -1});
            tree = guideTreeJoinByHand(tree, leaf);
        }
        alignment_.guideTree = tree;
    }

    MultipleAlignment& alignment() { return alignment_; }
    PdbChain& chain(int m) { return *chains_[m]; }
    AlignedStructure& structure(int m) { return *structures_[m]; }

private:
    // Preorder layout: the root, the first tree, then the second, children as node indices.
    static GuideTree guideTreeJoinByHand(const GuideTree& first, const GuideTree& second) {
        GuideTree joined;
        const int offsetFirst = 1;
        const int offsetSecond = 1 + first.nodeCount();
        joined.nodes.push_back({-1, second.root + offsetSecond, first.root + offsetFirst});
        for (GuideTreeNode node : first.nodes) {
            if (node.firstChild >= 0) node.firstChild += offsetFirst;
            if (node.secondChild >= 0) node.secondChild += offsetFirst;
            joined.nodes.push_back(node);
        }
        for (GuideTreeNode node : second.nodes) {
            if (node.firstChild >= 0) node.firstChild += offsetSecond;
            if (node.secondChild >= 0) node.secondChild += offsetSecond;
            joined.nodes.push_back(node);
        }
        joined.root = 0;
        return joined;
    }

    std::vector<std::unique_ptr<PdbChain>> chains_;
    std::vector<std::unique_ptr<AlignedStructure>> structures_;
    MultipleAlignment alignment_;
};

// Everything written to a temporary file, which is then closed.
inline std::string contentsAndClose(std::FILE* file) {
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(file);
    return text;
}

// Path of a file under tests/ (tests/data need not exist).
inline std::string testsPath(const std::string& relative) {
    std::string tests = VORN_TEST_DATA;
    tests.erase(tests.rfind('/'));
    return tests + "/" + relative;
}

// Path of an expected output under tests/golden.
inline std::string goldenPath(const std::string& name) { return testsPath("golden/" + name); }

// Compares with the golden file; VORN_UPDATE_GOLDEN=1 rewrites it instead (then check it by hand,
// see tests/golden/README.md).
inline void expectGolden(const std::string& written, const std::string& goldenName) {
    if (std::getenv("VORN_UPDATE_GOLDEN")) writeFile(goldenPath(goldenName), written);
    EXPECT_EQ(written, readFile(goldenPath(goldenName))) << goldenName;
}

// Exit status of tests/output/read_back.py when the reader itself is not installed.
constexpr int READER_MISSING = 2;

// What tests/output/read_back.py printed for a file: one record a line, fields split at tabs.
struct ReaderRun {
    int status = -1;
    std::string errors;  // its standard error
    std::vector<std::vector<std::string>> records;
};

// The text as one shell word.
inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the independent reader of `kind` (fasta, pir, msf, seqret, pdb) on the file with
// /usr/bin/python3; status READER_MISSING also when that interpreter is absent.
inline ReaderRun runReader(const std::string& kind, const std::string& path) {
    ReaderRun run;
    if (access("/usr/bin/python3", X_OK) != 0) {
        run.status = READER_MISSING;
        run.errors = "/usr/bin/python3 is not installed";
        return run;
    }
    TempDir scratch;
    const std::string errorPath = scratch.file("stderr");
    const std::string command = "/usr/bin/python3 " + shellQuoted(testsPath("output/read_back.py")) + " " + kind + " " +
                                shellQuoted(path) + " 2>" + shellQuoted(errorPath);
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.errors = readFile(errorPath);
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
            fields.push_back(line.substr(start, tab - start));
        }
        fields.push_back(line.substr(start));
        run.records.push_back(fields);
    }
    return run;
}

// Runs PyMOL headless on the script, from another directory, then tests/output/pymol_check.py;
// returns its records (lines of three or more fields) and every line naming an error, or nothing
// when PyMOL is not installed.

inline std::optional<ReaderRun> runPymol(const std::string& script, const std::vector<std::string>& checkArgs = {}) {
    if (std::system("/usr/bin/python3 -c 'import pymol' >/dev/null 2>&1") != 0) return std::nullopt;
    TempDir scratch;
    std::string command = "cd " + shellQuoted(scratch.path()) + " && /usr/bin/python3 -m pymol -cq " +
                          shellQuoted(script) + " " + shellQuoted(testsPath("output/pymol_check.py"));
    if (!checkArgs.empty()) command += " --";
    for (const std::string& arg : checkArgs) command += " " + shellQuoted(arg);
    command += " 2>&1";
    ReaderRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // PyMOL reports a failed command on standard output and goes on.
        if (line.find("Error") != std::string::npos) run.errors += line + "\n";
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
            fields.push_back(line.substr(start, tab - start));
        }
        fields.push_back(line.substr(start));
        if (fields.size() > 2) run.records.push_back(fields);
    }
    return run;
}

// Three members: 1abc:A (PQ and WY unaligned before the blocks, VV after), 2xyz:B (RST before)
// and 3def with a blank chain identifier, absent from the first block. 72 columns.
inline void buildThreeMemberAlignment(AlignmentFixture& f) {
    const std::string b0 = "MNPQRSTVWYACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWY";
    const std::string b1 = "MNPQKSTVWFACDEYGHIKVMNPQRSTLWYACDEFGHIKLMNAQRSTVWY";
    const std::string b2 = "MSPQRSTVWYACDEFGHIKLLNPQRSTVWYACDEFGHIRLMNPQRSTVIY";
    f.addMember("1abc:A", 'A', "PQ" + std::string("ACDEFGHIKL") + "WY" + b0 + "VV", 10);
    f.addMember("2xyz:B", 'B', "RST" + std::string("ACDEFGHIKM") + b1, 100);
    f.addMember("3def", ' ', "G" + b2 + "HH", -3);
    // Residue 54 of 2xyz:B ends its first report line: number 154 with insertion code B.
    f.chain(1).residues[54].insertionCode = 'B';
    std::vector<std::vector<int>> cells(3);
    for (int p = 0; p < 10; ++p) {
        cells[0].push_back(2 + p);
        cells[1].push_back(3 + p);
        cells[2].push_back(-1);
    }
    for (int p = 0; p < 50; ++p) {
        cells[0].push_back(14 + p);
        cells[1].push_back(13 + p);
        cells[2].push_back(1 + p);
    }
    f.setCells(cells);
    f.addBlock(0, 9);
    f.addBlock(10, 59);
    f.chainGuideTree();
    f.alignment().score = 123.4567;
    f.alignment().coreRmsd = 1.23456;
}

}  // namespace vorn::test
