// PyMOL script: loads the superimposed PDB file relative to the script's directory, defines the
// RasMol colours, and selects and colours every member's fully aligned blocks.
#include "output/pymol_script.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "output/result_file.hpp"
#include "output/viewer_scripts.hpp"
#include "pdb/pdb_writer.hpp"
#include "pdb/structure.hpp"

namespace vorn {

namespace {

// PyMOL's command line is short; pieces per "select" line stay well inside it.
constexpr int PIECES_PER_LINE = 10;
constexpr std::size_t NAME_LIMIT = 40;

// Letters, digits and '_' only: a PyMOL name that no selection keyword can capture.
std::string pymolName(const std::string& text) {
    std::string name;
    for (const char c : text) {
        if (name.size() == NAME_LIMIT) break;
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

std::string uniqueName(const std::string& wanted, std::set<std::string>& taken) {
    std::string name = wanted;
    for (int k = 2; taken.count(name); ++k) name = wanted + "_" + std::to_string(k);
    taken.insert(name);
    return name;
}

// A chain identifier PyMOL can select by name, between double quotes.
bool selectableChain(char id) {
    const unsigned char byte = static_cast<unsigned char>(id);
    return byte >= ' ' && byte < 0x7F && id != '"';
}

// The chain term: quoted, with a backslash before characters PyMOL reads as operators inside quotes.
// A chain PyMOL cannot name (a double quote, a control or non-ASCII byte) is everything but the
// other members' chains.
std::string chainTerm(char id, const std::set<char>& chainIds) {
    if (id == ' ') return "chain \"\"";
    if (selectableChain(id)) {
        std::string term = "chain \"";
        if (std::strchr("*+,:\\", id)) term += '\\';
        return term + id + "\"";
    }
    std::string others;
    for (const char other : chainIds) {
        if (other == id || !selectableChain(other)) continue;
        others += (others.empty() ? "" : " or ") + chainTerm(other, chainIds);
    }
    return others.empty() ? "all" : "not (" + others + ")";
}

std::string numberText(int number) {
    const int field = pdbResidueNumberField(number);
    // A leading '-' would read as a range.
    return field < 0 ? "\\" + std::to_string(field) : std::to_string(field);
}

// PyMOL ranges ignore insertion codes, so a range is written only where it takes exactly the
// block's residues of this chain; elsewhere single residues, with their insertion codes.
void appendBlockPieces(const PdbChain& chain, int first, int last, const std::vector<int>& sortedNumbers,
                       std::vector<std::string>& pieces) {
    const auto countInRange = [&](int low, int high) {
        return std::upper_bound(sortedNumbers.begin(), sortedNumbers.end(), high) -
               std::lower_bound(sortedNumbers.begin(), sortedNumbers.end(), low);
    };
    int r = first;
    while (r <= last) {
        // The longest run r..end whose number range holds no other residue of the chain; a range
        // that takes too many residues may still close later when their siblings follow.
        int low = pdbResidueNumberField(chain.residues[r].number);
        int high = low;
        int end = countInRange(low, high) == 1 ? r : r - 1;
        for (int e = r + 1; e <= last; ++e) {
            const int number = pdbResidueNumberField(chain.residues[e].number);
            low = std::min(low, number);
            high = std::max(high, number);
            const long surplus = countInRange(low, high) - (e - r + 1);
            if (surplus == 0) {
                end = e;
            } else if (surplus > last - e) {
                break;
            }
        }
        if (end < r) {
            const char code = chain.residues[r].insertionCode;
            std::string piece = numberText(chain.residues[r].number);
            if (std::isalnum(static_cast<unsigned char>(code))) piece += code;
            pieces.push_back(piece);
            ++r;
            continue;
        }
        int rangeLow = pdbResidueNumberField(chain.residues[r].number);
        int rangeHigh = rangeLow;
        for (int e = r; e <= end; ++e) {
            const int number = pdbResidueNumberField(chain.residues[e].number);
            rangeLow = std::min(rangeLow, number);
            rangeHigh = std::max(rangeHigh, number);
        }
        pieces.push_back(rangeLow == rangeHigh ? numberText(rangeLow)
                                               : numberText(rangeLow) + "-" + numberText(rangeHigh));
        r = end + 1;
    }
}

}  // namespace

int writePymolScript(const std::string& fileName, const std::string& structureFile,
                     const MultipleAlignment& alignment) {
    ResultFile file = createResultFile(fileName);
    if (!file) return 0;
    std::FILE* out = file.get();

    // The object is named after the script without directory and extension.
    const std::size_t slash = fileName.find_last_of('/');
    std::string base = fileName.substr(slash == std::string::npos ? 0 : slash + 1);
    if (const std::size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.erase(dot);
    std::string object = pymolName(base);
    if (object.empty()) object = "vorn";

    // The file name as a Python bytes literal, so that no byte of it can end the literal.
    std::string fileBytes;
    for (const char c : structureFile) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
        fileBytes += escape;
    }
    std::fputs("# Vorn superposition for PyMOL: run it with \"@script.pml\" or \"pymol script.pml\".\n", out);
    std::fputs("python\nimport os\nfrom pymol import cmd\n_vorn_script = globals().get(\"__script__\")\n"
               "_vorn_dir = os.path.dirname(os.path.abspath(_vorn_script)) if _vorn_script else os.getcwd()\n",
               out);
    std::fprintf(out, "cmd.load(os.path.join(_vorn_dir, os.fsdecode(b\"%s\")), \"%s\")\npython end\n",
                 fileBytes.c_str(), object.c_str());

    const std::vector<ColouredMember> members = colouredMembers(alignment);
    const int memberCount = static_cast<int>(members.size());
    const int colourCount = std::min(memberCount, MEMBER_COLOUR_COUNT);
    for (int c = 0; c < colourCount; ++c) {
        const MemberColour& colour = MEMBER_COLOURS[c];
        std::fprintf(out, "set_color vorn_colour%i, [%i, %i, %i]\n", c, colour.red, colour.green, colour.blue);
    }
    std::fprintf(out, "hide everything, %s\nshow cartoon, %s\ncolor grey70, %s\n", object.c_str(), object.c_str(),
                 object.c_str());

    std::set<char> chainIds;
    for (const ColouredMember& member : members) {
        if (member.chain) chainIds.insert(member.chain->chainId);
    }
    std::set<std::string> taken = {object};
    const std::string core = uniqueName(object + "_core", taken);
    std::vector<std::string> memberSelections;
    for (int i = 0; i < memberCount; ++i) {
        const PdbChain* chain = members[i].chain;
        const std::string name =
            uniqueName(object + "_" + (chain ? pymolName(chain->displayName) : std::string("member")), taken);
        memberSelections.push_back(name);
        std::vector<std::string> pieces;
        if (chain) {
            std::vector<int> sortedNumbers;
            for (const PdbResidue& residue : chain->residues) sortedNumbers.push_back(pdbResidueNumberField(residue.number));
            std::sort(sortedNumbers.begin(), sortedNumbers.end());
            for (const ResidueSpan& span : members[i].spans) {
                appendBlockPieces(*chain, span.first, span.last, sortedNumbers, pieces);
            }
        }
        std::fprintf(out, "select %s, none\n", name.c_str());
        const std::string chainText = chain ? chainTerm(chain->chainId, chainIds) : "none";
        for (std::size_t start = 0; start < pieces.size(); start += PIECES_PER_LINE) {
            std::string resi;
            for (std::size_t k = start; k < std::min(pieces.size(), start + PIECES_PER_LINE); ++k) {
                resi += (resi.empty() ? "" : "+") + pieces[k];
            }
            std::fprintf(out, "select %s, %s or (%s and %s and resi %s)\n", name.c_str(), name.c_str(),
                         object.c_str(), chainText.c_str(), resi.c_str());
        }
        std::fprintf(out, "color vorn_colour%i, %s\n", i % MEMBER_COLOUR_COUNT, name.c_str());
    }
    std::fprintf(out, "select %s, none\n", core.c_str());
    for (std::size_t start = 0; start < memberSelections.size(); start += PIECES_PER_LINE) {
        std::string terms;
        for (std::size_t k = start; k < std::min(memberSelections.size(), start + PIECES_PER_LINE); ++k) {
            terms += " or " + memberSelections[k];
        }
        std::fprintf(out, "select %s, %s%s\n", core.c_str(), core.c_str(), terms.c_str());
    }
    std::fprintf(out, "deselect\norient %s\n", object.c_str());
    return closeResultFile(file) ? 1 : 0;
}

}  // namespace vorn
