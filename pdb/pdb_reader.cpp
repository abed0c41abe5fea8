// Reads PDB text into a PdbFile: coordinate, SEQRES, TER, MODEL, ENDMDL and chain-name records,
// then finishes every chain.
#include "pdb/pdb_reader.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pdb/seqres_reconciliation.hpp"
#include "pdb/structure_builder.hpp"
#include "pdb/text_fields.hpp"

namespace vorn {

namespace {

constexpr int SEQRES_NAMES_END = 67;  // offset of the 13th name; names past it are never read
constexpr int CHAIN_REMARK_LENGTH = 72;

// The MODEL number: "%i" from column 11 to the end of the line. A line too short for it, or one
// without a readable number (or with one beyond the int range), numbers its model 0.
int readModelNumber(std::string_view line) {
    // The number starts at offset 10, so a line of 10 bytes or fewer has none.
    if (line.size() < 11) return 0;
    const std::string text(line.substr(10));
    char* end = nullptr;
    // Base 0 lets the prefix choose the base, as "%i" does: "12" gives 12, "0x10" gives 16 and
    // "010" gives 8. Text after the number is ignored.
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (end == text.c_str() || value < -2147483647LL - 1 || value > 2147483647LL) return 0;
    return static_cast<int>(value);
}

// Turns one line at a time into calls on the builder, which fills the same PdbFile that file_
// refers to. Call readLine for each line in file order, then finish once; chain names are assigned
// only there, when all remarks have been seen.
class Reader {
public:
    Reader(PdbFile& file, int readSeqres) : builder_(file), file_(file), readSeqres_(readSeqres != 0) {}

    void readLine(std::string_view line) {
        // The added 1 stands for the line end, which the line reader strips.
        builder_.countInput(static_cast<long long>(line.size()) + 1);
        if (readSeqres_ && line.size() >= 21 && startsWithNoCase(line, "SEQRES")) {
            readSeqresRecord(line);
        } else if (line.size() >= 54 && (startsWithNoCase(line, "ATOM  ") || startsWithNoCase(line, "HETATM"))) {
            readAtomRecord(line);
        } else if (line.size() >= 21 && startsWithNoCase(line, "TER")) {
            // Column 22 lies just past a line of 21 bytes; a chain identifier of 0 is passed on as
            // a blank.
            const char chainId = column(line, 22);
            builder_.endChain(chainId == 0 ? ' ' : chainId);
        } else if (startsWithNoCase(line, "MODEL")) {
            builder_.startModel(readModelNumber(line));
        } else if (startsWithNoCase(line, "ENDMDL")) {
            builder_.endModel();
        } else if (line.starts_with("REMARK 987 CHAIN ")) {
            // The text is copied because the view points into a line buffer that the next read
            // overwrites.
            chainRemarks_.emplace_back(line.substr(0, CHAIN_REMARK_LENGTH));
        }
    }

    void finish() {
        builder_.finish();
        const ChainNames names = chainNamesFromRemarks();
        for (auto& model : file_.models) {
            for (auto& chain : model->chains) {
                // The cast keeps a negative char from indexing before the table. Chains with the
                // same identifier get the same name in every model; a chain without a remark keeps
                // its displayName.
                const std::string& name = names[static_cast<unsigned char>(chain->chainId)];
                if (!name.empty()) chain->displayName = name;
            }
        }
    }

private:
    void readSeqresRecord(std::string_view line) {
        PdbChain& chain = builder_.sequenceChain(upper(column(line, 12)));
        // A record numbered 0 whose first name is UNK adds no residues.
        if (startsWithNoCase(columns(line, 9, 10), " 0") && startsWithNoCase(columns(line, 20, 22), "UNK")) return;
        if (chain.closed) return;
        const int limit = static_cast<int>(line.size()) < SEQRES_NAMES_END ? static_cast<int>(line.size())
                                                                           : SEQRES_NAMES_END;
        // Offset 19 is column 20 and names are four columns apart, so the 13th starts at 19 + 12 *
        // 4 = 67. A shorter line stops the loop at its own length.
        for (int offset = 19; offset == 19 || offset <= limit; offset += 4) {
            if (offset >= static_cast<int>(line.size())) break;
            const std::string_view text = line.substr(static_cast<std::size_t>(offset), 3);
            char name[4] = {0, 0, 0, 0};
            bool blank = true;
            for (std::size_t i = 0; i < text.size(); ++i) {
                name[i] = upper(text[i]);
                if (name[i] != ' ') blank = false;
            }
            // A name cut short by the end of the line is blank when what remains of it is.
            if (blank) break;
            appendResidueName(chain, name);
        }
    }

    void readAtomRecord(std::string_view line) {
        PdbChain& chain = builder_.coordinateChain(column(line, 22));
        if (chain.closed) return;

        PdbAtom atom;
        // The residue number and all three coordinates are required; if one cannot be read, the
        // whole record is dropped. An unreadable serial number only becomes 0.
        if (!readInt(columns(line, 23, 26), atom.residueNumber)) return;
        if (!readCoordinate(columns(line, 31, 38), atom.x) || !readCoordinate(columns(line, 39, 46), atom.y) ||
            !readCoordinate(columns(line, 47, 54), atom.z)) {
            return;
        }
        if (!readInt(columns(line, 7, 11), atom.serial)) atom.serial = 0;
        copyColumns(atom.name, columns(line, 13, 16), 4);
        atom.altLoc = column(line, 17);
        copyColumns(atom.residueName, columns(line, 18, 20), 3);
        atom.insertionCode = column(line, 27);
        // Occupancy and temperature factor are read together or not at all; a line that ends
        // before column 66 leaves both as PdbAtom initialised them.
        if (line.size() >= 66) {
            atom.occupancy = readFloat(columns(line, 55, 60));
            atom.tempFactor = readFloat(columns(line, 61, 66));
        }
        readElementAndCharge(line, atom);
        // The record name was matched without regard to case, so its first letter is raised before
        // it tells HETATM from ATOM.
        StructureBuilder::storeAtom(chain, atom, upper(line[0]) == 'H');
    }

    // Tries columns 77-80 first and falls back to the atom name. The fallback indexes offsets 12
    // and 13 unchecked, which relies on the caller passing lines of at least 54 bytes.
    static void readElementAndCharge(std::string_view line, PdbAtom& atom) {
        atom.charge = 0;
        if (line.size() >= 80) {
            const char digit = line[78];
            const char sign = line[79];
            // Column 79 holds the digit and column 80 the sign, so "2-" gives -2. With a valid
            // charge the element columns are taken without further checks.
            if (isDigit(digit) && (sign == '+' || sign == '-')) {
                atom.charge = static_cast<signed char>(sign == '+' ? digit - '0' : -(digit - '0'));
                copyColumns(atom.element, columns(line, 77, 78), 2);
                return;
            }
            // Without a charge, the element counts only if column 78 is a capital letter and
            // column 77 is a capital or blank.
            if (digit == ' ' && sign == ' ' && isUpperLetter(line[77]) && (line[76] == ' ' || isUpperLetter(line[76]))) {
                copyColumns(atom.element, columns(line, 77, 78), 2);
                return;
            }
        }
        // A first character that is not a capital becomes blank: " CA " gives " C", "1HB " gives "
        // H" and "FE  " gives "FE".
        atom.element[0] = isUpperLetter(line[12]) ? line[12] : ' ';
        atom.element[1] = line[13];
        atom.element[2] = 0;
    }

    // The name each chain identifier takes from the chain-name remarks: the first remark
    // "REMARK 987 CHAIN c FROM name" for it whose name (to its last non-blank) has two or more
    // characters; empty when there is none.
    using ChainNames = std::vector<std::string>;
    ChainNames chainNamesFromRemarks() const {
        constexpr std::string_view lead = "REMARK 987 CHAIN ";
        constexpr std::string_view from = " FROM ";
        // One slot for each possible byte value, so any chain identifier can index it.
        ChainNames names(256);
        for (const std::string& remark : chainRemarks_) {
            const std::string_view text(remark);
            // The length test comes first because substr throws when its start lies past the end.
            // The lead has 17 characters, so the identifier is at offset 17 and the name starts at
            // 24: "REMARK 987 CHAIN A FROM AA1" names chain A "AA1".
            if (text.size() < lead.size() + 1 + from.size() || text.substr(lead.size() + 1, from.size()) != from) {
                continue;
            }
            std::string& name = names[static_cast<unsigned char>(text[lead.size()])];
            if (!name.empty()) continue;
            std::string_view found = text.substr(lead.size() + 1 + from.size());
            while (!found.empty() && found.back() == ' ') found.remove_suffix(1);
            // A shorter name leaves the slot empty, so a later remark for the same chain can still
            // fill it.
            if (found.size() >= 2) name.assign(found);
        }
        return names;
    }

    StructureBuilder builder_;
    PdbFile& file_;
    bool readSeqres_;
    std::vector<std::string> chainRemarks_;
};

}  // namespace

std::unique_ptr<PdbFile> pdbParse(const char* name, std::unique_ptr<InputStream> stream, int readSeqres) {
    if (!stream) return nullptr;
    auto file = std::make_unique<PdbFile>();
    file->name = name ? name : "none";
    // The reader keeps a reference to the PdbFile itself, which stays at its address when the
    // owning pointer is returned.
    Reader reader(*file, readSeqres);
    std::string line;
    line.reserve(128);
    while (inputReadLine(line, *stream) > 0) reader.readLine(line);
    // Reading has stopped at the end of the data or at an overlong line; either way the records
    // read so far are finished and returned.
    inputClose(stream);
    reader.finish();
    return file;
}

}  // namespace vorn
