// RasMol and Swiss-PdbViewer colouring scripts. Only blocks in which every member has a residue at
// every position are coloured; numbers and chain identifiers are those written to the PDB file.
#include "output/viewer_scripts.hpp"

#include <algorithm>
#include <cstdio>

#include "output/result_file.hpp"
#include "pdb/structure.hpp"

namespace vorn {

namespace {

constexpr int RASMOL_RANGES_PER_LINE = 10;
constexpr int SPDBV_BLOCKS_PER_LINE = 30;

const char* const RASMOL_COLOURS[10] = {"red",    "blue",   "green",     "purple",  "cyan",
                                        "orange", "yellow", "greenblue", "magenta", "[255,171,187]"};
const char* const SPDBV_COLOURS[10] = {"red",    "blue",   "green",            "purple",        "cyan",
                                       "orange", "yellow", "<0.18,0.54,0.34>", "<1.0,0.0,1.0>", "<1.0,0.67,0.73>"};

bool fullyAligned(const MultipleAlignment& alignment, const AlignedBlock& block) {
    if (block.first < 0 || block.first > block.last) return false;
    for (const AlignmentRow& row : alignment.rows) {
        if (block.last >= static_cast<int>(row.cells.size())) return false;
        for (int p = block.first; p <= block.last; ++p) {
            if (!row.cells[p].present) return false;
        }
    }
    return true;
}

// The member's chain residues at the block's first and last positions; false when either index lies
// outside the chain.
bool blockResidues(const MultipleAlignment& alignment, int member, const AlignedBlock& block, int& first,
                   int& last) {
    const PdbChain* chain = alignment.members[member] ? alignment.members[member]->chain : nullptr;
    if (!chain) return false;
    const std::vector<AlignedResidue>& cells = alignment.rows[member].cells;
    first = cells[block.first].residueIndex;
    last = cells[block.last].residueIndex;
    return first >= 0 && last >= first && last < chain->residueCount();
}

// The insertion code as a string: empty for none.
const char* insertionText(char code, char (&buffer)[2]) {
    buffer[0] = code == ' ' ? '\0' : code;
    buffer[1] = '\0';
    return buffer;
}

}  // namespace

int writeRasmolScript(const std::string& fileName, const MultipleAlignment& alignment) {
    ResultFile file = createResultFile(fileName);
    if (!file) return 0;
    std::FILE* out = file.get();

    std::fputs("select all\ncartoon\n", out);
    const int memberCount = std::min(alignment.memberCount(), static_cast<int>(alignment.rows.size()));
    for (int i = 0; i < memberCount; ++i) {
        const char* colour = RASMOL_COLOURS[i % 10];
        const PdbChain* chain = alignment.members[i] ? alignment.members[i]->chain : nullptr;
        std::fputs("select ", out);
        int ranges = 0;
        for (const AlignedBlock& block : alignment.blocks) {
            int first = 0, last = 0;
            if (!fullyAligned(alignment, block) || !blockResidues(alignment, i, block, first, last)) continue;
            if (ranges > 0) std::fputc(',', out);
            const PdbResidue& from = chain->residues[first];
            const PdbResidue& to = chain->residues[last];
            char fromCode[2], toCode[2];
            if (chain->chainId != ' ') {
                std::fprintf(out, "%i%s-%i%s:%c", from.number, insertionText(from.insertionCode, fromCode), to.number,
                             insertionText(to.insertionCode, toCode), chain->chainId);
            } else {
                std::fprintf(out, "%i%s-%i%s", from.number, insertionText(from.insertionCode, fromCode), to.number,
                             insertionText(to.insertionCode, toCode));
            }
            if (++ranges == RASMOL_RANGES_PER_LINE) {
                std::fprintf(out, "\ncolor %s\n", colour);
                std::fputs("select ", out);
                ranges = 0;
            }
        }
        std::fprintf(out, "\ncolor %s\n", colour);
    }
    std::fputs("select all\n", out);
    return closeResultFile(file) ? 1 : 0;
}

int writeSpdbvScript(const std::string& fileName, const MultipleAlignment& alignment) {
    ResultFile file = createResultFile(fileName);
    if (!file) return 0;
    std::FILE* out = file.get();

    std::fputs("please do\ncolor ribbon,res,side of all in grey;\n", out);
    const int memberCount = std::min(alignment.memberCount(), static_cast<int>(alignment.rows.size()));
    for (int i = 0; i < memberCount; ++i) {
        const char* colour = SPDBV_COLOURS[i % 10];
        const PdbChain* chain = alignment.members[i] ? alignment.members[i]->chain : nullptr;
        const char chainId = chain ? chain->chainId : ' ';
        // Bracketed colours are colour vectors, taken with "by"; names with "in".
        const auto closeLine = [&] { std::fprintf(out, "%s %s;\n", colour[0] == '<' ? " by" : " in", colour); };
        const auto openLine = [&] { std::fprintf(out, "color ribbon,res,side of chain \"%c\" and num ", chainId); };
        openLine();
        int blocks = 0;
        bool numberWritten = false;
        for (const AlignedBlock& block : alignment.blocks) {
            int first = 0, last = 0;
            if (!fullyAligned(alignment, block) || !blockResidues(alignment, i, block, first, last)) continue;
            for (int r = first; r <= last; ++r) {
                if (numberWritten) std::fputc(',', out);
                std::fprintf(out, "%i", chain->residues[r].number);
                numberWritten = true;
            }
            if (++blocks == SPDBV_BLOCKS_PER_LINE) {
                closeLine();
                openLine();
                blocks = 0;
                numberWritten = false;
            }
        }
        closeLine();
    }
    std::fputs("thank you\n", out);
    return closeResultFile(file) ? 1 : 0;
}

}  // namespace vorn
