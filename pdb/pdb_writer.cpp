// PDB text from chains: SEQRES records of every chain, then each chain's ATOM and HETATM records
// with its TER record, then MASTER and END. Every record is 80 columns and a line feed.
#include "pdb/pdb_writer.hpp"

#include <cstdio>
#include <cstring>

#include "pdb/residue_codes.hpp"

namespace vorn {

namespace {

constexpr int SEQRES_NAMES_PER_LINE = 13;

// Serial numbers have five columns; past 99999 they wrap so the columns stay in place.
int serialField(int serial) { return serial % 100000; }


// A real in exactly `width` columns: with `decimals` decimals, with fewer when the value needs the
// columns for its integer digits, and as the field's largest value of its sign when not even
// without decimals. Otherwise a large coordinate would push every later column of its record.
struct FixedField {
    char text[32];
};
FixedField fixedField(double value, int width, int decimals) {
    FixedField field;
    for (int d = decimals; d >= 0; --d) {
        if (std::snprintf(field.text, sizeof field.text, "%*.*f", width, d, value) == width) return field;
    }
    double largest = 1;
    for (int i = value < 0 ? 1 : 0; i < width; ++i) largest *= 10;
    std::snprintf(field.text, sizeof field.text, "%*.0f", width, value < 0 ? 1 - largest : largest - 1);
    return field;
}

char blankForNul(char c) { return c ? c : ' '; }

ResidueCode codeOf(const PdbChain& chain, int residueIndex) {
    if (residueIndex < chain.sequence.length()) return chain.sequence.codes[residueIndex];
    return residueCode(chain.residues[residueIndex].name);
}

// Writes the models (each a list of borrowed chains): SEQRES of the first model, coordinates of all.
void writeModels(const std::vector<std::vector<const PdbChain*>>& models, std::FILE* out) {
    int seqresLines = 0;
    if (!models.empty()) {
        for (const PdbChain* chain : models[0]) {
            pdbWriteSeqres(out, *chain);
            seqresLines += (chain->residueCount() + SEQRES_NAMES_PER_LINE - 1) / SEQRES_NAMES_PER_LINE;
        }
    }
    int serial = 1;
    int chainsWritten = 0;
    int coordinateRecords = 0;
    for (const std::vector<const PdbChain*>& chains : models) {
        for (const PdbChain* chain : chains) {
            if (chain->residueCount() == 0) continue;
            ++chainsWritten;
            const int before = serial;
            pdbWriteChainAtoms(*chain, out, serial);
            // The serial also counted the chain's TER record, when it wrote any record at all.
            if (serial > before) coordinateRecords += serial - before - 1;
        }
    }
    // MASTER: eight zero counts (remarks, reserved, HET, HELIX, SHEET, TURN, SITE, transformations),
    // coordinate records, TER records, CONECT records, SEQRES lines; cols 11-70 in fields of five.
    std::fprintf(out, "MASTER    %5i%5i%5i%5i%5i%5i%5i%5i%5i%5i%5i%5i          \n", 0, 0, 0, 0, 0, 0, 0, 0,
                 coordinateRecords % 100000, chainsWritten % 100000, 0, seqresLines % 100000);
    std::fprintf(out, "%-80s\n", "END");
}

}  // namespace

void pdbWriteChains(const std::vector<const PdbChain*>& chains, std::FILE* out) {
    std::vector<std::vector<const PdbChain*>> models(1);
    for (const PdbChain* chain : chains) {
        if (chain) models[0].push_back(chain);
    }
    writeModels(models, out);
}

void pdbWriteFile(const PdbFile& file, std::FILE* out) {
    std::vector<std::vector<const PdbChain*>> models;
    models.reserve(file.models.size());
    for (const std::unique_ptr<PdbModel>& model : file.models) {
        std::vector<const PdbChain*>& chains = models.emplace_back();
        for (const std::unique_ptr<PdbChain>& chain : model->chains) chains.push_back(chain.get());
    }
    writeModels(models, out);
}

// Residue numbers have four columns; one beyond them (mmCIF files and renumbered chains reach such
// numbers) wraps into 0-9999, as serial numbers do.
int pdbResidueNumberField(int number) {
    if (number >= -999 && number <= 9999) return number;
    const int wrapped = number % 10000;
    return wrapped < 0 ? wrapped + 10000 : wrapped;
}

int pdbWriteSeqres(std::FILE* out, const PdbChain& chain) {
    if (!out) return 0;
    const int count = chain.residueCount();
    for (int start = 0, line = 1; start < count; start += SEQRES_NAMES_PER_LINE, ++line) {
        // cols 1-6 "SEQRES", 9-10 line number, 12 chain id, 14-17 residue count, 20-22, 24-26, ...,
        // 68-70 residue names, 71-80 blank
        char record[96];
        int used = std::snprintf(record, sizeof record, "SEQRES  %2i %c %4i  ", line % 100, chain.chainId,
                                 count % 10000);
        for (int i = 0; i < SEQRES_NAMES_PER_LINE; ++i) {
            const int index = start + i;
            if (index < count) {
                used += std::snprintf(record + used, sizeof record - used, "%-3.3s ", chain.residues[index].name);
            } else {
                used += std::snprintf(record + used, sizeof record - used, "    ");
            }
        }
        std::snprintf(record + used, sizeof record - used, "         \n");
        std::fputs(record, out);
    }
    return 1;
}

void pdbWriteChainAtoms(const PdbChain& chain, std::FILE* out, int& serial) {
    if (chain.atoms.empty()) return;
    const PdbAtom* lastAtom = nullptr;
    const PdbResidue* lastResidue = nullptr;
    for (const PdbAtom& atom : chain.atoms) {
        if (atom.residueIndex < 0 || atom.residueIndex >= chain.residueCount()) continue;
        const PdbResidue& residue = chain.residues[atom.residueIndex];
        const bool hetero =
            codeOf(chain, atom.residueIndex) == UNKNOWN_RESIDUE && std::strcmp(residue.name, "UNK") != 0;
        char charge[3] = {' ', ' ', '\0'};
        if (atom.charge != 0) {
            const int magnitude = atom.charge < 0 ? -atom.charge : atom.charge;
            charge[0] = static_cast<char>('0' + (magnitude > 9 ? 9 : magnitude));
            charge[1] = atom.charge < 0 ? '-' : '+';
        }
        // cols 1-6 record, 7-11 serial, 13-16 atom name, 18-20 residue name, 22 chain id, 23-26 residue
        // number, 27 insertion code, 31-38 x, 39-46 y, 47-54 z, 55-60 occupancy, 61-66 temperature
        // factor, 77-78 element, 79-80 charge; 12, 17, 21, 28-30 and 67-76 blank
        std::fprintf(out, "%s%5i %-4s %-3s %c%4i%c   %s%s%s%s%s          %c%c%s\n", hetero ? "HETATM" : "ATOM  ",
                     serialField(serial), atom.name, residue.name, chain.chainId, pdbResidueNumberField(residue.number),
                     blankForNul(residue.insertionCode), fixedField(atom.x, 8, 3).text, fixedField(atom.y, 8, 3).text,
                     fixedField(atom.z, 8, 3).text, fixedField(atom.occupancy, 6, 2).text,
                     fixedField(atom.tempFactor, 6, 2).text, blankForNul(atom.element[0]),
                     blankForNul(atom.element[1]), charge);
        ++serial;
        lastAtom = &atom;
        lastResidue = &residue;
    }
    if (!lastAtom) return;
    // cols 1-6 "TER", 7-11 serial, 18-20 residue name, 22 chain id, 23-26 residue number, 27 insertion
    // code, 28-80 blank
    std::fprintf(out, "TER   %5i      %-3s %c%4i%c%53s\n", serialField(serial), lastResidue->name, chain.chainId,
                 pdbResidueNumberField(lastResidue->number), blankForNul(lastResidue->insertionCode), "");
    ++serial;
}

}  // namespace vorn
