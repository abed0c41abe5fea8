// RasMol and Swiss-PdbViewer colouring scripts. Only blocks in which every member has a residue at
// every position are coloured; numbers and chain identifiers are those written to the PDB file.
#include "output/viewer_scripts.hpp"

#include <algorithm>
#include <cstdio>

#include "output/result_file.hpp"
#include "pdb/structure.hpp"

namespace vorn {

namespace {

// Limits for the length of one script line; longer selections are split into several statements
// with the same colour.
constexpr int RASMOL_RANGES_PER_LINE = 10;
constexpr int SPDBV_BLOCKS_PER_LINE = 30;

// Entries in angle brackets are red, green and blue parts from 0 to 1. The script writer tells
// them from names by the first character.
const char* const SPDBV_COLOURS[10] = {"red",    "blue",   "green",            "purple",        "cyan",
                                       "orange", "yellow", "<0.18,0.54,0.34>", "<1.0,0.0,1.0>", "<1.0,0.67,0.73>"};

// The insertion code as a string: empty for none.
const char* insertionText(char code, char (&buffer)[2]) {
    // The caller supplies the buffer, so two codes can be used in one print call if each has its
    // own. A null code also gives an empty string.
    buffer[0] = code == ' ' ? '\0' : code;
    buffer[1] = '\0';
    return buffer;
}

bool blockFullyAligned(const MultipleAlignment& alignment, const AlignedBlock& block) {
    // A block with a negative start or with its end before its start is refused, so the loop below
    // never indexes below zero.
    if (block.first < 0 || block.first > block.last) return false;
    for (const AlignmentRow& row : alignment.rows) {
        // Tested before any cell of the row is read: a row that ends inside the block means the
        // block is not fully aligned.
        if (block.last >= static_cast<int>(row.cells.size())) return false;
        for (int p = block.first; p <= block.last; ++p) {
            if (!row.cells[p].present) return false;
        }
    }
    return true;
}

}  // namespace

std::vector<ColouredMember> colouredMembers(const MultipleAlignment& alignment) {
    // The smaller of the two counts, so that index i is valid in both members and rows.
    const int memberCount = std::min(alignment.memberCount(), static_cast<int>(alignment.rows.size()));
    std::vector<ColouredMember> members(memberCount);
    for (int i = 0; i < memberCount; ++i) {
        // A member without a chain keeps its place with no spans, so that positions in the result,
        // and the colours chosen from them, still match the members.
        members[i].chain = alignment.members[i] ? alignment.members[i]->chain : nullptr;
    }
    for (const AlignedBlock& block : alignment.blocks) {
        // One missing residue in any row drops the block for all members, not just for the one
        // with the gap.
        if (!blockFullyAligned(alignment, block)) continue;
        for (int i = 0; i < memberCount; ++i) {
            const PdbChain* chain = members[i].chain;
            if (!chain) continue;
            const std::vector<AlignedResidue>& cells = alignment.rows[i].cells;
            // Only the two ends of the block are looked up; the span stands for all residues
            // between them. Ends at residue indices 20 and 24 give the span {20, 24}, both
            // included.
            const int first = cells[block.first].residueIndex;
            const int last = cells[block.last].residueIndex;
            // Spans are checked against the chain here, so the script writers index residues
            // without testing again. As a member without a chain never gets a span, they also need
            // no null test inside their span loops.
            if (first >= 0 && last >= first && last < chain->residueCount()) members[i].spans.push_back({first, last});
        }
    }
    return members;
}

int writeRasmolScript(const std::string& fileName, const MultipleAlignment& alignment) {
    ResultFile file = createResultFile(fileName);
    if (!file) return 0;
    std::FILE* out = file.get();

    std::fputs("select all\ncartoon\n", out);
    const std::vector<ColouredMember> members = colouredMembers(alignment);
    for (std::size_t i = 0; i < members.size(); ++i) {
        // The colour follows the member's position and starts over when there are more members
        // than colours.
        const char* colour = MEMBER_COLOURS[i % MEMBER_COLOUR_COUNT].rasmolName;
        const PdbChain* chain = members[i].chain;
        std::fputs("select ", out);
        int ranges = 0;
        for (const ResidueSpan& span : members[i].spans) {
            if (ranges > 0) std::fputc(',', out);
            const PdbResidue& from = chain->residues[span.first];
            const PdbResidue& to = chain->residues[span.last];
            char fromCode[2], toCode[2];
            // A range reads like 12-20:A, or 12B-20:A when the first residue has insertion code B.
            // A blank chain identifier leaves out the colon and the letter.
            if (chain->chainId != ' ') {
                std::fprintf(out, "%i%s-%i%s:%c", from.number, insertionText(from.insertionCode, fromCode), to.number,
                             insertionText(to.insertionCode, toCode), chain->chainId);
            } else {
                std::fprintf(out, "%i%s-%i%s", from.number, insertionText(from.insertionCode, fromCode), to.number,
                             insertionText(to.insertionCode, toCode));
            }
            // A colour command acts on the current selection, so each group of ranges is coloured
            // before the next select replaces it. 25 spans give groups of 10, 10 and 5.
            if (++ranges == RASMOL_RANGES_PER_LINE) {
                std::fprintf(out, "\ncolor %s\n", colour);
                std::fputs("select ", out);
                ranges = 0;
            }
        }
        std::fprintf(out, "\ncolor %s\n", colour);
    }
    // Leaves everything selected, so that commands entered after the script act on the whole
    // structure.
    std::fputs("select all\n", out);
    return closeResultFile(file) ? 1 : 0;
}

int writeSpdbvScript(const std::string& fileName, const MultipleAlignment& alignment) {
    ResultFile file = createResultFile(fileName);
    if (!file) return 0;
    std::FILE* out = file.get();

    std::fputs("please do\ncolor ribbon,res,side of all in grey;\n", out);
    const std::vector<ColouredMember> members = colouredMembers(alignment);
    for (std::size_t i = 0; i < members.size(); ++i) {
        // These colours come from this file's own table, not from MEMBER_COLOURS; the eleventh
        // member is red again.
        const char* colour = SPDBV_COLOURS[i % 10];
        const PdbChain* chain = members[i].chain;
        // The blank only fills the chain field for a member without a chain; such a member has no
        // spans, so the loop below never uses the null pointer.
        const char chainId = chain ? chain->chainId : ' ';
        // Bracketed colours are colour vectors, taken with "by"; names with "in".
        const auto closeLine = [&] { std::fprintf(out, "%s %s;\n", colour[0] == '<' ? " by" : " in", colour); };
        // Each statement repeats the chain condition, because residue numbers alone could match
        // residues of other members.
        const auto openLine = [&] { std::fprintf(out, "color ribbon,res,side of chain \"%c\" and num ", chainId); };
        openLine();
        int blocks = 0;
        // Kept apart from the block count, because one block writes several numbers and the comma
        // depends on whether the current statement already has one.
        bool numberWritten = false;
        for (const ResidueSpan& span : members[i].spans) {
            // Residues are listed one by one by number, without their insertion codes. A span over
            // residues numbered 7, 8 and 9 adds 7,8,9.
            for (int r = span.first; r <= span.last; ++r) {
                if (numberWritten) std::fputc(',', out);
                std::fprintf(out, "%i", chain->residues[r].number);
                numberWritten = true;
            }
            // The limit counts blocks, not residues, so statements differ in length; 65 blocks
            // give statements of 30, 30 and 5. The comma flag is reset so that the new list does
            // not begin with a comma.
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
