// The reconciliation of SEQRES names with observed residues: the residue list a closed chain gets,
// the matching against a full scan, and the invariants on hostile chains.
#include "pdb/seqres_reconciliation.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pdb/residue_codes.hpp"
#include "tests/pdb/structure_rules.hpp"

namespace vorn {
namespace {

using test::checkFinished;

// A chain as the reader leaves it: SEQRES names, observed residues and their atoms in file order.
struct Observed {
    int number;
    const char* name;
    char insertionCode = ' ';
    bool hetero = false;
    bool hasCa = true;
    int atoms = 1;
};

PdbChain makeChain(const std::vector<std::string>& seqres, const std::vector<Observed>& observed) {
    PdbChain chain = std::move(*pdbNewChain("test", 'A'));
    for (const std::string& name : seqres) appendResidueName(chain, name.c_str());
    for (const Observed& o : observed) {
        ObservedResidue residue;
        residue.number = o.number;
        residue.insertionCode = o.insertionCode;
        residue.hetero = o.hetero;
        residue.hasCa = o.hasCa;
        std::strncpy(residue.name, o.name, 4);
        chain.observed.push_back(residue);
        for (int k = 0; k < o.atoms; ++k) {
            PdbAtom atom;
            std::strcpy(atom.name, o.hasCa && k == 0 ? " CA " : " O  ");
            atom.residueNumber = o.number;
            atom.insertionCode = o.insertionCode;
            std::strncpy(atom.residueName, o.name, 3);
            atom.serial = chain.atomCount() + 1;
            chain.atoms.push_back(atom);
        }
    }
    return chain;
}

// "name number[code][*]" per residue, * marking a residue with atoms.
std::string describe(const PdbChain& chain) {
    std::string text;
    for (const PdbResidue& r : chain.residues) {
        if (!text.empty()) text += ' ';
        text += r.name;
        text += std::to_string(r.number);
        if (r.insertionCode != ' ') text += r.insertionCode;
        if (r.firstAtom >= 0) text += '*';
    }
    return text;
}

struct FinishCase {
    const char* label;
    std::vector<std::string> seqres;
    std::vector<Observed> observed;
    const char* expected;
};

class FinishChainCases : public testing::TestWithParam<FinishCase> {};

TEST_P(FinishChainCases, BuildsTheResidueList) {
    const FinishCase& c = GetParam();
    PdbChain chain = makeChain(c.seqres, c.observed);
    finishChain(chain);
    EXPECT_EQ(describe(chain), c.expected);
    EXPECT_EQ(checkFinished(chain), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FinishChainCases,
    testing::Values(
        FinishCase{"FullMatch",
                   {"MET", "GLY", "SER"},
                   {{1, "MET"}, {2, "GLY"}, {3, "SER"}},
                   "MET1* GLY2* SER3*"},
        FinishCase{"MissingEndsNumberedFromNeighbours",
                   {"MET", "ALA", "GLY", "SER", "TRP", "LYS", "GLU"},
                   {{10, "GLY"}, {11, "SER"}, {12, "TRP"}},
                   "MET8 ALA9 GLY10* SER11* TRP12* LYS13 GLU14"},
        // The loop between 50 and 56 matches the numbering exactly.
        FinishCase{"LoopAgreeingWithNumbering",
                   {"GLY", "ALA", "VAL", "LEU", "ILE", "PRO", "PHE"},
                   {{50, "GLY"}, {56, "PHE"}},
                   "GLY50* ALA51 VAL52 LEU53 ILE54 PRO55 PHE56*"},
        // 10 and 13 with five residues between: numbers run up, then step back with insertion codes.
        FinishCase{"LoopLongerThanNumberingGap",
                   {"GLY", "ALA", "VAL", "LEU", "ILE", "PRO", "PHE"},
                   {{10, "GLY"}, {13, "PHE"}},
                   "GLY10* ALA11 VAL12W LEU12X ILE12Y PRO12Z PHE13*"},
        FinishCase{"LoopOfThreeBetweenAdjacentNumbers",
                   {"GLY", "ALA", "VAL", "LEU", "PHE"},
                   {{10, "GLY"}, {11, "PHE"}},
                   "GLY10* ALA10X VAL10Y LEU10Z PHE11*"},
        // Past A the letters start again at Z one number lower.
        FinishCase{"LoopLongerThanTheAlphabet",
                   [] {
                       std::vector<std::string> s{"GLY"};
                       for (int k = 0; k < 28; ++k) s.push_back("ALA");
                       s.push_back("PHE");
                       return s;
                   }(),
                   {{10, "GLY"}, {11, "PHE"}},
                   "GLY10* ALA9Y ALA9Z ALA10A ALA10B ALA10C ALA10D ALA10E ALA10F ALA10G ALA10H ALA10I ALA10J "
                   "ALA10K ALA10L ALA10M ALA10N ALA10O ALA10P ALA10Q ALA10R ALA10S ALA10T ALA10U ALA10V ALA10W "
                   "ALA10X ALA10Y ALA10Z PHE11*"},
        // Placing ALA 4 at SEQRES position 1 would cost a jump the numbering does not explain.
        FinishCase{"PrefersPlacementAgreeingWithNumbering",
                   {"GLY", "ALA", "SER", "ALA", "SER", "TRP"},
                   {{1, "GLY"}, {4, "ALA"}, {5, "SER"}, {6, "TRP"}},
                   "GLY1* ALA2 SER3 ALA4* SER5* TRP6*"},
        FinishCase{"InsertionCodesKept",
                   {"GLY", "ALA", "SER", "THR"},
                   {{52, "GLY"}, {52, "ALA", 'A'}, {52, "SER", 'B'}, {53, "THR"}},
                   "GLY52* ALA52A* SER52B* THR53*"},
        // An observed residue that SEQRES lacks is inserted where the coordinates put it.
        FinishCase{"ResidueMissingFromSeqresInserted",
                   {"ALA", "CYS", "ASP", "GLU", "PHE", "GLY"},
                   {{1, "ALA"}, {2, "CYS"}, {3, "HIS"}, {4, "ASP"}, {5, "GLU"}, {6, "PHE"}, {7, "GLY"}},
                   "ALA1* CYS2* HIS3* ASP4* GLU5* PHE6* GLY7*"},
        // The path starts at the second residue; the first is fitted from the start of SEQRES.
        FinishCase{"FirstResidueUnmatched",
                   {"MET", "CYS", "ASP", "GLU"},
                   {{1, "HIS"}, {2, "CYS"}, {3, "ASP"}, {4, "GLU"}},
                   "HIS1* CYS2* ASP3* GLU4*"},
        // The last two residues are unmatched: the stretch of the first runs to the end of SEQRES.
        FinishCase{"LastTwoResiduesUnmatched",
                   {"ALA", "CYS", "ASP", "GLU", "PHE"},
                   {{1, "ALA"}, {2, "CYS"}, {3, "ASP"}, {4, "HIS"}, {5, "ILE"}},
                   "ALA1* CYS2* ASP3* HIS4* ILE5*"},
        FinishCase{"LastResidueUnmatched",
                   {"ALA", "CYS", "ASP", "GLU", "PHE"},
                   {{1, "ALA"}, {2, "CYS"}, {3, "ASP"}, {4, "HIS"}},
                   "ALA1* CYS2* ASP3* HIS4*"},
        // Three residues SEQRES lacks: no placement, the coordinates alone form the chain.
        FinishCase{"ThreeUnmatchedDropSeqres",
                   {"ALA", "CYS", "ASP", "GLU", "PHE", "GLY"},
                   {{1, "ALA"}, {2, "HIS"}, {3, "ILE"}, {4, "LYS"}, {5, "GLY"}},
                   "ALA1* HIS2* ILE3* LYS4* GLY5*"},
        FinishCase{"NoNameInCommonDropsSeqres",
                   {"GLY", "GLY", "GLY", "GLY"},
                   {{7, "ALA"}, {8, "SER"}, {9, "TRP"}},
                   "ALA7* SER8* TRP9*"},
        FinishCase{"OneObservedResidueDropsSeqres", {"ALA", "GLY", "SER"}, {{1, "ALA"}}, "ALA1*"},
        // The water after the last amino acid is trimmed, which leaves one residue: SEQRES goes.
        FinishCase{"OneResidueLeftAfterTrimming",
                   {"ALA", "GLY", "SER"},
                   {{1, "ALA"}, {2, "HOH", ' ', true, false}},
                   "ALA1*"},
        // Waters and a ligand at both ends go; a modified residue with a C-alpha stays and matches.
        FinishCase{"HeteroEndsTrimmedModifiedResidueKept",
                   {"MSE", "GLY", "SER", "MSE"},
                   {{0, "ACE", ' ', true, false, 3},
                    {1, "MSE", ' ', true, true, 4},
                    {2, "GLY"},
                    {3, "SER"},
                    {4, "MSE", ' ', true, true, 2},
                    {5, "HEM", ' ', true, false, 5},
                    {6, "HOH", ' ', true, false}},
                   "MSE1* GLY2* SER3* MSE4*"},
        FinishCase{"WithoutSeqresNothingTrimmed",
                   {},
                   {{1, "ALA"}, {2, "GLY"}, {3, "HOH", ' ', true, false}},
                   "ALA1* GLY2* HOH3*"},
        FinishCase{"AllHeteroKeepsSeqresUnnumbered",
                   {"ALA", "GLY"},
                   {{1, "HOH", ' ', true, false}, {2, "HOH", ' ', true, false}},
                   "ALA-10000000 GLY-10000000"},
        FinishCase{"NoAtomsKeepsSeqresUnnumbered", {"ALA", "GLY"}, {}, "ALA-10000000 GLY-10000000"},
        // mmCIF numbers reach the ends of the int range: numbering stops there, and a run stopped
        // at the top steps back with insertion codes.
        FinishCase{"NumbersStopAtTheLargestInt",
                   {"GLY", "ALA", "SER", "TRP"},
                   {{2147483646, "GLY"}, {2147483647, "ALA"}},
                   "GLY2147483646* ALA2147483647* SER2147483647 TRP2147483647"},
        FinishCase{"NumbersStopAtTheSmallestInt",
                   {"MET", "ALA", "GLY", "SER"},
                   {{-2147483647, "GLY"}, {-2147483646, "SER"}},
                   "MET-2147483648 ALA-2147483648 GLY-2147483647* SER-2147483646*"},
        FinishCase{"LoopBelowTheLargestInt",
                   {"GLY", "ALA", "VAL", "PHE"},
                   {{2147483646, "GLY"}, {2147483647, "PHE"}},
                   "GLY2147483646* ALA2147483646Y VAL2147483646Z PHE2147483647*"},
        // Numbers further apart than any int step are no step SEQRES could explain.
        FinishCase{"NumberingStepBeyondTheIntRange",
                   {"GLY", "ALA", "SER", "TRP"},
                   {{-2147483647 - 1, "GLY"}, {2147483647, "SER"}, {0, "TRP"}},
                   "GLY-2147483648* ALA-2147483647 SER2147483647* TRP0*"}),
    [](const testing::TestParamInfo<FinishCase>& param) { return param.param.label; });

TEST(FinishChain, CoversPartOfALongSeqres) {
    // SEQRES of 120 residues; coordinates for positions 5-100 only.
    const std::vector<std::string> alphabet = {"ALA", "GLY", "SER", "LEU", "LYS", "GLU", "VAL", "ASP"};
    std::mt19937 random(7);
    std::vector<std::string> seqres;
    for (int k = 0; k < 120; ++k) seqres.push_back(alphabet[random() % alphabet.size()]);
    std::vector<Observed> observed;
    for (int number = 5; number <= 100; ++number) observed.push_back({number, seqres[number - 1].c_str()});
    PdbChain chain = makeChain(seqres, observed);
    finishChain(chain);
    ASSERT_EQ(checkFinished(chain), "");
    ASSERT_EQ(chain.residueCount(), 120);
    for (int i = 0; i < 120; ++i) {
        EXPECT_EQ(chain.residues[i].number, i + 1);
        EXPECT_EQ(chain.residues[i].insertionCode, ' ');
        EXPECT_STREQ(chain.residues[i].name, seqres[i].c_str());
        EXPECT_EQ(chain.residues[i].firstAtom >= 0, i >= 4 && i < 100) << i;
    }
}

TEST(FinishChain, AChainOfOneNameBeyondThePairLimitKeepsItsCoordinatesOnly) {
    // Every observed UNK can sit at every SEQRES UNK: the table would grow with the product of the
    // two lengths. Below the limit the declared residues are kept; above it only the observed ones.
    for (const auto& [observedCount, declaredCount] : {std::pair{300, 350}, std::pair{2900, 2950}}) {
        const long long pairs = static_cast<long long>(observedCount) * declaredCount;
        std::vector<Observed> observed;
        for (int number = 1; number <= observedCount; ++number) observed.push_back({number, "UNK"});
        PdbChain chain = makeChain(std::vector<std::string>(static_cast<std::size_t>(declaredCount), "UNK"), observed);
        finishChain(chain);
        ASSERT_EQ(checkFinished(chain), "");
        EXPECT_EQ(chain.residueCount(), pairs > MATCH_PAIR_LIMIT ? observedCount : declaredCount) << observedCount;
        EXPECT_EQ(chain.residues.front().number, 1);
    }
}

TEST(FinishChain, LinksSeveralAtomsPerResidue) {
    PdbChain chain = makeChain({"GLY", "ALA", "SER"}, {{1, "GLY", ' ', false, true, 4}, {3, "SER", ' ', false, true, 6}});
    finishChain(chain);
    ASSERT_EQ(checkFinished(chain), "");
    EXPECT_EQ(describe(chain), "GLY1* ALA2 SER3*");
    EXPECT_EQ(chain.residues[0].firstAtom, 0);
    EXPECT_EQ(chain.residues[0].lastAtom, 3);
    EXPECT_EQ(chain.residues[2].firstAtom, 4);
    EXPECT_EQ(chain.residues[2].lastAtom, 9);
}

// The matching as written: every entry of every predecessor cell is scanned in order.
std::vector<int> referenceMatch(const std::vector<std::string>& seqres, const std::vector<Observed>& observed) {
    struct Entry {
        int t, pi, pg, pe, cost;
    };
    const int n = static_cast<int>(observed.size());
    const int m = static_cast<int>(seqres.size());
    const int d = std::min(2, n - 1);
    std::vector<std::vector<Entry>> cells(static_cast<std::size_t>(n) * (d + 1));
    auto cell = [&](int i, int g) -> std::vector<Entry>& { return cells[static_cast<std::size_t>(i) * (d + 1) + g]; };
    for (int i = 0; i < n; ++i) {
        for (int t = 0; t < m; ++t) {
            if (seqres[t] != observed[i].name) continue;
            for (int g = 0; g < d; ++g) {
                int best = m, pi = -1, pg = 0, pe = -1;
                if (g == i) {
                    best = 0;
                } else {
                    for (int k = 0; k <= g && i - 1 - k >= 0; ++k) {
                        const std::vector<Entry>& from = cell(i - 1 - k, g - k);
                        for (int e = 0; e < static_cast<int>(from.size()) && from[e].t < t; ++e) {
                            const bool free = t == from[e].t + 1 ||
                                              t - from[e].t == observed[i].number - observed[i - 1 - k].number;
                            const int cost = from[e].cost + (free ? 0 : 1);
                            if (cost < best) {
                                best = cost;
                                pi = i - 1 - k;
                                pg = g - k;
                                pe = e;
                            }
                        }
                    }
                }
                if (best < m) {
                    cell(i, g).push_back({t, pi, pg, pe, best});
                    break;
                }
            }
        }
    }
    int ei = -1, eg = 0;
    for (int h = 0; h <= d && ei < 0; ++h) {
        if (!cell(n - 1, h).empty()) {
            ei = n - 1;
            eg = h;
            break;
        }
        for (int b = 1; b <= h; ++b) {
            if (!cell(n - 1 - b, h - b).empty()) {
                ei = n - 1 - b;
                eg = h - b;
                break;
            }
        }
    }
    if (ei < 0) return {};
    std::vector<int> result(static_cast<std::size_t>(n), -1);
    const std::vector<Entry>& last = cell(ei, eg);
    int e = 0;
    for (int k = 1; k < static_cast<int>(last.size()); ++k) {
        if (last[k].cost < last[e].cost) e = k;
    }
    while (ei >= 0) {
        const Entry entry = cell(ei, eg)[e];
        result[ei] = entry.t;
        ei = entry.pi;
        eg = entry.pg;
        e = entry.pe;
    }
    return result;
}

TEST(MatchObservedToSeqres, AgreesWithTheFullScanOnRandomChains) {
    // Few distinct names make many equal-cost paths, so the order of tie-breaking is exercised.
    const char* names[] = {"ALA", "GLY", "SER"};
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        const int m = static_cast<int>(random() % 24);
        const int n = 1 + static_cast<int>(random() % 16);
        std::vector<std::string> seqres;
        for (int t = 0; t < m; ++t) seqres.push_back(names[random() % 3]);
        std::vector<Observed> observed;
        int number = static_cast<int>(random() % 20) - 5;
        for (int i = 0; i < n; ++i) {
            observed.push_back({number, names[random() % 3]});
            number += random() % 4 == 0 ? static_cast<int>(random() % 7) - 2 : 1;
        }
        PdbChain chain = makeChain(seqres, observed);
        const std::vector<int> expected = referenceMatch(seqres, observed);
        ASSERT_EQ(matchObservedToSeqres(chain), !expected.empty()) << "round " << round;
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(chain.observed[i].seqresIndex, expected.empty() ? -1 : expected[i])
                << "round " << round << " residue " << i;
        }
    }
}

TEST(FinishChain, KeepsItsInvariantsOnHostileChains) {
    // Numbers that run backwards, repeat, jump, and residues that come and go: every finished chain
    // must still link each atom to a residue inside the list.
    const char* names[] = {"ALA", "GLY", "HOH", "MSE"};
    std::mt19937 random(99);
    for (int round = 0; round < 3000; ++round) {
        const int m = static_cast<int>(random() % 12);
        const int n = static_cast<int>(random() % 12);
        std::vector<std::string> seqres;
        for (int t = 0; t < m; ++t) seqres.push_back(names[random() % 4]);
        std::vector<Observed> observed;
        for (int i = 0; i < n; ++i) {
            Observed o{static_cast<int>(random() % 9) - 2, names[random() % 4]};
            o.insertionCode = random() % 5 == 0 ? 'A' + static_cast<char>(random() % 3) : ' ';
            o.hetero = random() % 3 == 0;
            o.hasCa = random() % 3 != 0;
            o.atoms = 1 + static_cast<int>(random() % 3);
            // Neighbours never share number and code: the reader would have joined them.
            if (!observed.empty() && observed.back().number == o.number &&
                observed.back().insertionCode == o.insertionCode) {
                continue;
            }
            observed.push_back(o);
        }
        PdbChain chain = makeChain(seqres, observed);
        finishChain(chain);
        ASSERT_EQ(checkFinished(chain), "") << "round " << round << ": " << describe(chain);
    }
}

}  // namespace
}  // namespace vorn
