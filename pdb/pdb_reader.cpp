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

namespace vorn {

namespace {

constexpr int SEQRES_NAMES_END = 67;  // offset of the 13th name; names past it are never read
constexpr int CHAIN_REMARK_LENGTH = 72;

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool isUpperLetter(char c) {
    return c >= 'A' && c <= 'Z';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Columns first..last (1-based) of the line, clipped to its end; "" past the end.
std::string_view columns(std::string_view line, int first, int last) {
    const std::size_t begin = static_cast<std::size_t>(first - 1);
    if (begin >= line.size()) return {};
    return line.substr(begin, static_cast<std::size_t>(last - first + 1));
}

// Column (1-based) of the line, NUL past its end.
char column(std::string_view line, int index) {
    const std::size_t at = static_cast<std::size_t>(index - 1);
    return at < line.size() ? line[at] : '\0';
}

bool startsWithNoCase(std::string_view line, std::string_view prefix) {
    if (line.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (upper(line[i]) != prefix[i]) return false;
    }
    return true;
}

// A field copied into a NUL-terminated buffer, so a conversion never reads past its columns.
struct Field {
    char text[24];
    explicit Field(std::string_view source) {
        const std::size_t length = source.size() < sizeof(text) - 1 ? source.size() : sizeof(text) - 1;
        std::memcpy(text, source.data(), length);
        text[length] = 0;
    }
    // Only blanks, signs, digits and points (with the point only for reals): strtol/strtod/strtof read
    // such text exactly as the scanf conversions do, without their cost.
    bool plain(bool real) const {
        for (const char* c = text; *c; ++c) {
            if (!isDigit(*c) && *c != ' ' && *c != '+' && *c != '-' && !(real && *c == '.')) return false;
        }
        return true;
    }
};

// "%i" on the columns alone: blanks skipped, optional sign, 0x for hexadecimal, leading 0 for octal.
bool readInt(std::string_view columnsText, int& value) {
    const Field field(columnsText);
    if (field.plain(false)) {
        char* end = nullptr;
        const long parsed = std::strtol(field.text, &end, 0);
        if (end == field.text) return false;
        value = static_cast<int>(parsed);  // at most 5 columns: always in range
        return true;
    }
    return std::sscanf(field.text, "%i", &value) == 1;
}

// "%lf" on the columns alone. A coordinate that is not finite, or beyond COORDINATE_LIMIT, cannot be
// used and counts as unreadable.
bool readCoordinate(std::string_view columnsText, double& value) {
    const Field field(columnsText);
    if (field.plain(true)) {
        char* end = nullptr;
        const double parsed = std::strtod(field.text, &end);
        if (end == field.text || !usableCoordinate(parsed)) return false;
        value = parsed;
        return true;
    }
    return std::sscanf(field.text, "%lf", &value) == 1 && usableCoordinate(value);
}

// "%f" on the columns alone; 0 when unreadable or not finite ("nan", "1e99"), which no writer could
// put back in its columns.
float readFloat(std::string_view columnsText) {
    const Field field(columnsText);
    float value = 0;
    if (field.plain(true)) {
        char* end = nullptr;
        const float parsed = std::strtof(field.text, &end);
        return end == field.text ? 0.0f : parsed;
    }
    return std::sscanf(field.text, "%f", &value) == 1 && std::isfinite(value) ? value : 0.0f;
}

// The MODEL number: "%i" from column 11 to the end of the line. A line too short for it, or one
// without a readable number (or with one beyond the int range), numbers its model 0.
int readModelNumber(std::string_view line) {
    if (line.size() < 11) return 0;
    const std::string text(line.substr(10));
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (end == text.c_str() || value < -2147483647LL - 1 || value > 2147483647LL) return 0;
    return static_cast<int>(value);
}

void copyColumns(char* dest, std::string_view source, std::size_t count) {
    std::size_t i = 0;
    for (; i < count && i < source.size(); ++i) dest[i] = source[i];
    for (; i <= count; ++i) dest[i] = 0;
}

class Reader {
public:
    Reader(PdbFile& file, int readSeqres) : builder_(file), file_(file), readSeqres_(readSeqres != 0) {}

    void readLine(std::string_view line) {
        builder_.countInput(static_cast<long long>(line.size()) + 1);
        if (readSeqres_ && line.size() >= 21 && startsWithNoCase(line, "SEQRES")) {
            readSeqresRecord(line);
        } else if (line.size() >= 54 && (startsWithNoCase(line, "ATOM  ") || startsWithNoCase(line, "HETATM"))) {
            readAtomRecord(line);
        } else if (line.size() >= 21 && startsWithNoCase(line, "TER")) {
            const char chainId = column(line, 22);
            builder_.endChain(chainId == 0 ? ' ' : chainId);
        } else if (startsWithNoCase(line, "MODEL")) {
            builder_.startModel(readModelNumber(line));
        } else if (startsWithNoCase(line, "ENDMDL")) {
            builder_.endModel();
        } else if (line.starts_with("REMARK 987 CHAIN ")) {
            chainRemarks_.emplace_back(line.substr(0, CHAIN_REMARK_LENGTH));
        }
    }

    void finish() {
        builder_.finish();
        const ChainNames names = chainNamesFromRemarks();
        for (auto& model : file_.models) {
            for (auto& chain : model->chains) {
                const std::string& name = names[static_cast<unsigned char>(chain->chainId)];
                if (!name.empty()) chain->displayName = name;
            }
        }
    }

private:
    void readSeqresRecord(std::string_view line) {
        PdbChain& chain = builder_.sequenceChain(upper(column(line, 12)));
        if (startsWithNoCase(columns(line, 9, 10), " 0") && startsWithNoCase(columns(line, 20, 22), "UNK")) return;
        if (chain.closed) return;
        const int limit = static_cast<int>(line.size()) < SEQRES_NAMES_END ? static_cast<int>(line.size())
                                                                           : SEQRES_NAMES_END;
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
        if (line.size() >= 66) {
            atom.occupancy = readFloat(columns(line, 55, 60));
            atom.tempFactor = readFloat(columns(line, 61, 66));
        }
        readElementAndCharge(line, atom);
        StructureBuilder::storeAtom(chain, atom, upper(line[0]) == 'H');
    }

    static void readElementAndCharge(std::string_view line, PdbAtom& atom) {
        atom.charge = 0;
        if (line.size() >= 80) {
            const char digit = line[78];
            const char sign = line[79];
            if (isDigit(digit) && (sign == '+' || sign == '-')) {
                atom.charge = static_cast<signed char>(sign == '+' ? digit - '0' : -(digit - '0'));
                copyColumns(atom.element, columns(line, 77, 78), 2);
                return;
            }
            if (digit == ' ' && sign == ' ' && isUpperLetter(line[77]) && (line[76] == ' ' || isUpperLetter(line[76]))) {
                copyColumns(atom.element, columns(line, 77, 78), 2);
                return;
            }
        }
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
        ChainNames names(256);
        for (const std::string& remark : chainRemarks_) {
            const std::string_view text(remark);
            if (text.size() < lead.size() + 1 + from.size() || text.substr(lead.size() + 1, from.size()) != from) {
                continue;
            }
            std::string& name = names[static_cast<unsigned char>(text[lead.size()])];
            if (!name.empty()) continue;
            std::string_view found = text.substr(lead.size() + 1 + from.size());
            while (!found.empty() && found.back() == ' ') found.remove_suffix(1);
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
    Reader reader(*file, readSeqres);
    std::string line;
    line.reserve(128);
    while (inputReadLine(line, *stream) > 0) reader.readLine(line);
    inputClose(stream);
    reader.finish();
    return file;
}

}  // namespace vorn
