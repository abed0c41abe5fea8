// The reconciliation of a chain's SEQRES names with the residues seen in coordinate records:
// trimming, matching, fitting, numbering and atom links.
#include "pdb/seqres_reconciliation.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "pdb/residue_codes.hpp"

namespace vorn {

namespace {

// A residue name packed into one integer, up to its first NUL; equal keys mean equal names.
std::uint32_t nameKey(const char* name, int capacity) {
    std::uint32_t key = 0;
    for (int i = 0; i < capacity && i < 4 && name[i] != 0; ++i) {
        key |= static_cast<std::uint32_t>(static_cast<unsigned char>(name[i])) << (8 * i);
    }
    return key;
}

void copyName(char* dest, int destSize, const char* source) {
    int i = 0;
    for (; i < destSize - 1 && source[i] != 0; ++i) dest[i] = source[i];
    for (; i < destSize; ++i) dest[i] = 0;
}

bool sameCodeAndNumber(const PdbAtom& atom, const ObservedResidue& residue) {
    return atom.residueNumber == residue.number && atom.insertionCode == residue.insertionCode;
}

// One way of reaching (observed residue, SEQRES position) in the matching table.
struct MatchEntry {
    int position;
    int previousResidue;  // -1 when the path starts here
    int previousSkips;
    int previousEntry;
    int cost;
    int firstMinimum;  // index of the first entry of lowest cost among entries 0..this one
};

struct MatchCell {
    std::vector<MatchEntry> entries;

    // Number of entries whose position is below `position`.
    int countBelow(int position) const {
        auto it = std::lower_bound(entries.begin(), entries.end(), position,
                                   [](const MatchEntry& e, int p) { return e.position < p; });
        return static_cast<int>(it - entries.begin());
    }
    // Index of the entry at `position` among the first `count`, -1 when none.
    int find(int position, int count) const {
        auto last = entries.begin() + count;
        auto it = std::lower_bound(entries.begin(), last, position,
                                   [](const MatchEntry& e, int p) { return e.position < p; });
        return it != last && it->position == position ? static_cast<int>(it - entries.begin()) : -1;
    }
    void append(int position, int previousResidue, int previousSkips, int previousEntry, int cost) {
        const int index = static_cast<int>(entries.size());
        int firstMinimum = index;
        if (index > 0) {
            const int before = entries.back().firstMinimum;
            if (entries[before].cost <= cost) firstMinimum = before;
        }
        entries.push_back({position, previousResidue, previousSkips, previousEntry, cost, firstMinimum});
    }
};

// The matching table: cell (i, g) holds the paths that end at observed residue i with g skips.
class MatchTable {
public:
    MatchTable(int observedCount, int maxSkips)
        : width_(maxSkips + 1), cells_(static_cast<std::size_t>(observedCount) * (maxSkips + 1)) {}
    MatchCell& cell(int residue, int skips) { return cells_[static_cast<std::size_t>(residue) * width_ + skips]; }

private:
    int width_;
    std::vector<MatchCell> cells_;
};

// The numbering step from residue number `from` to `to`. mmCIF numbers span the whole int range; a
// step beyond it can equal no step between SEQRES positions and counts as 0, which none equals.
int residueNumberStep(int from, int to) {
    const long long step = static_cast<long long>(to) - from;
    return step >= INT_MIN && step <= INT_MAX ? static_cast<int>(step) : 0;
}

// `number` moved by `step`, stopping at the ends of the int range (numbers near them come only
// from mmCIF files); a run stopped at the top steps back with insertion codes as any other.
int steppedNumber(int number, int step) {
    const long long stepped = static_cast<long long>(number) + step;
    return stepped < INT_MIN ? INT_MIN : stepped > INT_MAX ? INT_MAX : static_cast<int>(stepped);
}

// The best predecessor of (i, t) in one cell, exactly as a scan of its entries in order would pick it:
// the cost of stepping from entry e is e's cost, plus 1 unless t follows e's position directly or the
// step equals the numbering step. Only the first entry of lowest cost and the (at most two) entries
// whose step is free can win, so they are the only ones looked at.
void bestInCell(const MatchCell& cell, int t, int numberStep, int& bestCost, int& bestEntry) {
    bestEntry = -1;
    const int count = cell.countBelow(t);
    if (count == 0) return;
    auto total = [&](int index) {
        const int position = cell.entries[index].position;
        const bool free = t == position + 1 || t - position == numberStep;
        return cell.entries[index].cost + (free ? 0 : 1);
    };
    int candidates[3] = {cell.entries[count - 1].firstMinimum, cell.find(t - 1, count), -1};
    if (numberStep > 1 && t - numberStep >= 0) candidates[2] = cell.find(t - numberStep, count);
    for (int index : candidates) {
        if (index < 0) continue;
        const int cost = total(index);
        if (bestEntry < 0 || cost < bestCost || (cost == bestCost && index < bestEntry)) {
            bestCost = cost;
            bestEntry = index;
        }
    }
}

// True when O[a-1] and O[a] do not sit in SEQRES as their order or numbering says; a pair with an
// unmatched residue never fits.
bool inconsistentPair(const std::vector<ObservedResidue>& observed, int a) {
    const ObservedResidue& before = observed[a - 1];
    const ObservedResidue& after = observed[a];
    if (before.seqresIndex < 0 || after.seqresIndex < 0) return true;
    const int step = after.seqresIndex - before.seqresIndex;
    return step != 1 && step != residueNumberStep(before.number, after.number);
}

PdbResidue residueFromName(const char* name) {
    PdbResidue residue;
    copyName(residue.name, sizeof(residue.name), name);
    residue.number = UNNUMBERED_RESIDUE;
    residue.insertionCode = 0;
    residue.firstAtom = -1;
    residue.lastAtom = -1;
    return residue;
}

void discardSeqres(PdbChain& chain) {
    chain.residues.clear();
    for (ObservedResidue& residue : chain.observed) residue.seqresIndex = -1;
}

}  // namespace

// The table, the end of the best path and its trace back.
bool matchObservedToSeqres(PdbChain& chain) {
    std::vector<ObservedResidue>& observed = chain.observed;
    const int n = static_cast<int>(observed.size());
    const int m = chain.residueCount();
    const int maxSkips = std::min(2, n - 1);
    for (ObservedResidue& residue : observed) residue.seqresIndex = -1;

    // SEQRES positions grouped by name, each group in increasing position.
    std::vector<std::pair<std::uint32_t, int>> byName(static_cast<std::size_t>(m));
    for (int t = 0; t < m; ++t) byName[t] = {nameKey(chain.residues[t].name, 4), t};
    std::sort(byName.begin(), byName.end());

    // Each (observed residue, SEQRES position) pair of equal names can leave one entry in the table.
    // A chain of thousands of residues sharing one name (UNK chains of electron-microscopy models)
    // would need memory quadratic in its length; past the limit it is placed as having no match.
    std::int64_t pairs = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t key = nameKey(observed[i].name, 5);
        const auto range = std::equal_range(byName.begin(), byName.end(), std::make_pair(key, 0),
                                            [](const auto& a, const auto& b) { return a.first < b.first; });
        pairs += range.second - range.first;
    }
    if (pairs > MATCH_PAIR_LIMIT) return false;

    MatchTable table(n, maxSkips);
    for (int i = 0; i < n; ++i) {
        const std::uint32_t key = nameKey(observed[i].name, 5);
        auto first = std::lower_bound(byName.begin(), byName.end(), std::make_pair(key, 0));
        for (auto it = first; it != byName.end() && it->first == key; ++it) {
            const int t = it->second;
            for (int g = 0; g < maxSkips; ++g) {
                int best = m;
                int previousResidue = -1, previousSkips = 0, previousEntry = -1;
                if (g == i) {
                    best = 0;
                } else {
                    for (int k = 0; k <= g; ++k) {
                        const int p = i - 1 - k;
                        if (p < 0) break;
                        int cost = 0, entry = -1;
                        bestInCell(table.cell(p, g - k), t, residueNumberStep(observed[p].number, observed[i].number),
                                   cost, entry);
                        if (entry >= 0 && cost < best) {
                            best = cost;
                            previousResidue = p;
                            previousSkips = g - k;
                            previousEntry = entry;
                        }
                    }
                }
                if (best < m) {
                    table.cell(i, g).append(t, previousResidue, previousSkips, previousEntry, best);
                    break;
                }
            }
        }
        for (int g = 0; g <= maxSkips; ++g) table.cell(i, g).entries.shrink_to_fit();
    }

    int endResidue = -1, endSkips = 0;
    for (int h = 0; h <= maxSkips && endResidue < 0; ++h) {
        if (!table.cell(n - 1, h).entries.empty()) {
            endResidue = n - 1;
            endSkips = h;
            break;
        }
        for (int b = 1; b <= h; ++b) {
            if (n - 1 - b >= 0 && !table.cell(n - 1 - b, h - b).entries.empty()) {
                endResidue = n - 1 - b;
                endSkips = h - b;
                break;
            }
        }
    }
    if (endResidue < 0) return false;

    int entry = table.cell(endResidue, endSkips).entries.back().firstMinimum;
    int residue = endResidue, skips = endSkips;
    while (residue >= 0) {
        const MatchEntry& e = table.cell(residue, skips).entries[entry];
        observed[residue].seqresIndex = e.position;
        const int nextResidue = e.previousResidue;
        skips = e.previousSkips;
        entry = e.previousEntry;
        residue = nextResidue;
    }
    return true;
}

namespace {

// Every unmatched observed residue gets a stretch of SEQRES rebuilt from the coordinates.
void fitUnmatched(PdbChain& chain) {
    std::vector<ObservedResidue>& observed = chain.observed;
    const int n = static_cast<int>(observed.size());
    int r = 0;
    while (r < n) {
        if (observed[r].seqresIndex >= 0) {
            ++r;
            continue;
        }
        int left = r - 1;
        for (int a = r - 1; a > 0 && a >= left - 1; --a) {
            if (inconsistentPair(observed, a)) left = a == 1 ? -1 : a - 1;
        }
        int right = r + 1;
        for (int c = r + 1; c < n - 1 && c <= right + 1; ++c) {
            if (inconsistentPair(observed, c + 1)) right = c + 1 == n - 1 ? n : c + 1;
        }
        const int m = chain.residueCount();
        int start = 0;
        if (left < 0) {
            left = 0;
        } else {
            start = observed[left].seqresIndex;
        }
        // A stretch whose last residue has no SEQRES position (the last two residues were both
        // unmatched) runs to the end of the SEQRES list, as one that reaches the last residue does.
        int stop = m - 1;
        if (right >= n) {
            right = n - 1;
        } else if (observed[right].seqresIndex >= 0) {
            stop = observed[right].seqresIndex;
        }
        if (start < 0 || start > stop || stop >= m) {
            // The positions of matched residues rise along the chain, so this cannot happen; if it
            // did, the coordinates alone describe the chain.
            discardSeqres(chain);
            return;
        }
        std::vector<PdbResidue> stretch;
        stretch.reserve(static_cast<std::size_t>(right - left + 1));
        for (int o = left; o <= right; ++o) {
            stretch.push_back(residueFromName(observed[o].name));
            observed[o].seqresIndex = start + (o - left);
        }
        const int change = (right - left + 1) - (stop - start + 1);
        chain.residues.erase(chain.residues.begin() + start, chain.residues.begin() + stop + 1);
        chain.residues.insert(chain.residues.begin() + start, stretch.begin(), stretch.end());
        for (int o = right + 1; o < n; ++o) {
            if (observed[o].seqresIndex >= 0) observed[o].seqresIndex += change;
        }
        r = right + 2;
    }
}

// Every observed residue has a SEQRES position and the positions rise strictly along the chain.
bool placementIsSound(const PdbChain& chain) {
    int previous = -1;
    for (const ObservedResidue& residue : chain.observed) {
        if (residue.seqresIndex <= previous || residue.seqresIndex >= chain.residueCount()) return false;
        previous = residue.seqresIndex;
    }
    return true;
}

// Numbers and insertion codes for every residue.
void numberResidues(PdbChain& chain) {
    std::vector<PdbResidue>& residues = chain.residues;
    const std::vector<ObservedResidue>& observed = chain.observed;
    const int count = static_cast<int>(residues.size());
    std::vector<char> numbered(static_cast<std::size_t>(count), 0);
    for (const ObservedResidue& o : observed) {
        residues[o.seqresIndex].number = o.number;
        residues[o.seqresIndex].insertionCode = o.insertionCode;
        numbered[o.seqresIndex] = 1;
    }
    const int first = observed.front().seqresIndex;
    for (int j = first - 1; j >= 0; --j) {
        residues[j].number = steppedNumber(residues[j + 1].number, -1);
        residues[j].insertionCode = ' ';
        numbered[j] = 1;
    }
    const int last = observed.back().seqresIndex;
    for (int j = last + 1; j < count; ++j) {
        residues[j].number = steppedNumber(residues[j - 1].number, 1);
        residues[j].insertionCode = ' ';
        numbered[j] = 1;
    }
    for (int a = first + 1; a < last; ++a) {
        if (numbered[a]) continue;
        int b = a;
        while (b + 1 < count && !numbered[b + 1]) ++b;
        for (int j = a; j <= b; ++j) {
            residues[j].number = steppedNumber(residues[j - 1].number, 1);
            residues[j].insertionCode = ' ';
            numbered[j] = 1;
        }
        // Numbers must stay below the residue after the run: step back with insertion codes.
        for (int j = b; j >= a && residues[j].number >= residues[j + 1].number; --j) {
            const PdbResidue& next = residues[j + 1];
            if (j != b && next.insertionCode >= 'B' && next.insertionCode <= 'Z') {
                residues[j].number = next.number;
                residues[j].insertionCode = static_cast<char>(next.insertionCode - 1);
            } else {
                residues[j].number = steppedNumber(next.number, -1);
                residues[j].insertionCode = 'Z';
            }
        }
        a = b;
    }
}

void residuesFromObserved(PdbChain& chain) {
    chain.residues.clear();
    for (const ObservedResidue& o : chain.observed) {
        appendResidueName(chain, o.name);
        chain.residues.back().number = o.number;
        chain.residues.back().insertionCode = o.insertionCode;
    }
}

// Links every atom to its residue with a cursor that only moves forward. False when an atom finds
// no residue at or after the cursor (then nothing is linked).
bool linkAtoms(PdbChain& chain) {
    const int count = chain.residueCount();
    int cursor = 0;
    for (const PdbAtom& atom : chain.atoms) {
        while (cursor < count && !(chain.residues[cursor].number == atom.residueNumber &&
                                   chain.residues[cursor].insertionCode == atom.insertionCode)) {
            ++cursor;
        }
        if (cursor == count) return false;
    }
    for (PdbResidue& residue : chain.residues) residue.firstAtom = residue.lastAtom = -1;
    cursor = 0;
    for (int index = 0; index < chain.atomCount(); ++index) {
        PdbAtom& atom = chain.atoms[index];
        while (!(chain.residues[cursor].number == atom.residueNumber &&
                 chain.residues[cursor].insertionCode == atom.insertionCode)) {
            ++cursor;
        }
        atom.residueIndex = cursor;
        if (chain.residues[cursor].firstAtom < 0) chain.residues[cursor].firstAtom = index;
        chain.residues[cursor].lastAtom = index;
    }
    return true;
}

}  // namespace

void appendResidueName(PdbChain& chain, const char* name) {
    chain.residues.push_back(residueFromName(name));
}

void trimHeteroEnds(PdbChain& chain) {
    std::vector<ObservedResidue>& observed = chain.observed;
    std::vector<PdbAtom>& atoms = chain.atoms;
    std::size_t front = 0;
    std::size_t frontAtoms = 0;
    while (front < observed.size() && observed[front].hetero && !observed[front].hasCa) {
        while (frontAtoms < atoms.size() && sameCodeAndNumber(atoms[frontAtoms], observed[front])) ++frontAtoms;
        ++front;
    }
    observed.erase(observed.begin(), observed.begin() + static_cast<std::ptrdiff_t>(front));
    atoms.erase(atoms.begin(), atoms.begin() + static_cast<std::ptrdiff_t>(frontAtoms));
    while (!observed.empty() && observed.back().hetero && !observed.back().hasCa) {
        while (!atoms.empty() && sameCodeAndNumber(atoms.back(), observed.back())) atoms.pop_back();
        observed.pop_back();
    }
}

void alignSeqresToObserved(PdbChain& chain) {
    trimHeteroEnds(chain);
    if (chain.observed.empty()) return;
    if (!matchObservedToSeqres(chain)) {
        discardSeqres(chain);
        return;
    }
    fitUnmatched(chain);
    if (chain.residues.empty()) return;
    if (!placementIsSound(chain)) {
        discardSeqres(chain);
        return;
    }
    numberResidues(chain);
}

void finishChain(PdbChain& chain) {
    chain.closed = true;
    std::vector<ObservedResidue> observed;
    if (!chain.atoms.empty()) {
        if (!chain.residues.empty()) alignSeqresToObserved(chain);
        if (chain.residues.empty()) residuesFromObserved(chain);
        observed = std::move(chain.observed);
    }
    chain.observed.clear();
    chain.observed.shrink_to_fit();
    if (!chain.atoms.empty() && !linkAtoms(chain)) {
        // The numbering the SEQRES placement produced captured an atom's residue too early (only
        // files whose residue numbers run backwards do this): the coordinates alone form the chain.
        chain.observed = std::move(observed);
        residuesFromObserved(chain);
        chain.observed.clear();
        if (!linkAtoms(chain)) {
            chain.atoms.clear();
            for (PdbResidue& residue : chain.residues) residue.firstAtom = residue.lastAtom = -1;
        }
    }
    // Residues known only from SEQRES stay unnumbered, but a NUL insertion code must not reach
    // messages or written files.
    for (PdbResidue& residue : chain.residues) {
        if (residue.insertionCode == 0) residue.insertionCode = ' ';
    }
    chain.sequence.codes.clear();
    chain.sequence.codes.reserve(chain.residues.size());
    for (const PdbResidue& residue : chain.residues) chain.sequence.codes.push_back(residueCode(residue.name));
}

}  // namespace vorn
