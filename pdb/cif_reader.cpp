// Reads mmCIF (PDBx) text into a PdbFile. Of the tokens of the text, the categories that describe
// coordinates and sequences are kept, every other one is skipped. The records then go through the
// same StructureBuilder as PDB records: the sequences first (as SEQRES), then the atom_site rows in
// file order, with a chain end wherever the polymer part of a chain ends, as a PDB file has its TER
// record there.
#include "pdb/cif_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdb/cif_tokenizer.hpp"
#include "pdb/residue_codes.hpp"
#include "pdb/seqres_reconciliation.hpp"
#include "pdb/structure_builder.hpp"
#include "pdb/text_fields.hpp"

namespace vorn {

namespace {

// Identifiers given to chains whose identifier has several characters, in this order, skipping those
// that one-character chains of the file already use.
constexpr std::string_view STAND_IN_IDS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890abcdefghijklmnopqrstuvwxyz~!@#$%^&()-+=_<>/'\\?\"[]{}";

// ---- The categories the reader keeps, and their items.

// Parts of chains told by entity (where label chains are not given) are numbered from here.
constexpr int ENTITY_PART = 1 << 30;

enum Category { ATOM_SITE, ENTITY, ENTITY_POLY, ENTITY_POLY_SEQ, POLY_SEQ_SCHEME, CATEGORY_COUNT, OTHER = -1 };

enum AtomItem {
    GROUP_PDB, ID, TYPE_SYMBOL, LABEL_ATOM_ID, AUTH_ATOM_ID, LABEL_ALT_ID, LABEL_COMP_ID, AUTH_COMP_ID,
    LABEL_ASYM_ID, AUTH_ASYM_ID, LABEL_ENTITY_ID, LABEL_SEQ_ID, AUTH_SEQ_ID, INS_CODE, CARTN_X, CARTN_Y,
    CARTN_Z, OCCUPANCY, B_ISO, FORMAL_CHARGE, MODEL_NUM, ATOM_ITEM_COUNT
};
enum EntityItem { ENTITY_ID, ENTITY_TYPE };
enum EntityPolyItem { POLY_ENTITY_ID, POLY_STRAND_ID };
enum EntityPolySeqItem { SEQ_ENTITY_ID, SEQ_NUM, SEQ_MON_ID };
enum SchemeItem { SCHEME_ASYM_ID, SCHEME_SEQ_ID, SCHEME_MON_ID, SCHEME_STRAND_ID };

struct CategoryItems {
    const char* name;  // with its leading underscore
    std::vector<const char*> items;
};

const CategoryItems& categoryItems(int category) {
    static const CategoryItems table[CATEGORY_COUNT] = {
        {"_atom_site",
         {"group_PDB", "id", "type_symbol", "label_atom_id", "auth_atom_id", "label_alt_id", "label_comp_id",
          "auth_comp_id", "label_asym_id", "auth_asym_id", "label_entity_id", "label_seq_id", "auth_seq_id",
          "pdbx_PDB_ins_code", "Cartn_x", "Cartn_y", "Cartn_z", "occupancy", "B_iso_or_equiv",
          "pdbx_formal_charge", "pdbx_PDB_model_num"}},
        {"_entity", {"id", "type"}},
        {"_entity_poly", {"entity_id", "pdbx_strand_id"}},
        {"_entity_poly_seq", {"entity_id", "num", "mon_id"}},
        {"_pdbx_poly_seq_scheme", {"asym_id", "seq_id", "mon_id", "pdb_strand_id"}},
    };
    return table[category];
}

// The category of a tag and the index of its item there; OTHER and -1 for what the reader does not keep.
void classifyTag(std::string_view tag, int& category, int& item) {
    category = OTHER;
    item = -1;
    const std::size_t dot = tag.find('.');
    if (dot == std::string_view::npos) return;
    const std::string_view name = tag.substr(0, dot);
    const std::string_view itemName = tag.substr(dot + 1);
    for (int c = 0; c < CATEGORY_COUNT; ++c) {
        const CategoryItems& items = categoryItems(c);
        if (!equalsNoCase(name, items.name)) continue;
        category = c;
        for (std::size_t i = 0; i < items.items.size(); ++i) {
            if (equalsNoCase(itemName, items.items[i])) item = static_cast<int>(i);
        }
        return;
    }
}

struct Value {
    std::string text;
    bool present = false;  // the item was given (a null included)
    bool null = true;      // absent, '.' or '?'
    bool usable() const { return present && !null; }
};

// Distinct strings numbered in order of first appearance.
class Names {
public:
    int index(std::string_view text) {
        if (last_ >= 0 && names_[last_] == text) return last_;
        const auto found = indices_.find(text);
        if (found != indices_.end()) return last_ = found->second;
        names_.emplace_back(text);
        last_ = static_cast<int>(names_.size()) - 1;
        indices_.emplace(names_.back(), last_);
        return last_;
    }
    int find(std::string_view text) const {
        const auto found = indices_.find(text);
        return found == indices_.end() ? -1 : found->second;
    }
    const std::string& operator[](int i) const { return names_[i]; }
    int size() const { return static_cast<int>(names_.size()); }

private:
    std::vector<std::string> names_;
    std::map<std::string, int, std::less<>> indices_;
    int last_ = -1;
};

// One atom_site row, converted as far as it can be without the rest of the file.
struct AtomRow {
    PdbAtom atom;
    int chain = 0;       // in chains_
    int asym = -1;       // in asyms_; -1 when not given
    int entity = -1;     // in entities_; -1 when not given
    int part = -1;       // the label chain, or the entity where label chains are not given; -1: neither
    int model = 0;
    signed char group = -1;  // 1 ATOM, 0 HETATM, -1 not given
    bool hasModel = false;
    bool usable = false;     // residue number and coordinates are readable
};

struct Sequence {
    int chain = -1;                                // in chains_
    const std::vector<std::string>* names = nullptr;  // borrowed from the reader's records
    bool copy = false;  // a further chain of an entity whose sequence an earlier chain already holds
};

struct ChainKey {
    char id = ' ';
    std::string longId;
};

// A residue name as the PDB columns hold it: right-justified in three characters ("  A", " DA").
void residueNameColumns(std::string_view name, char* dest) {
    if (name.size() > 3) name = name.substr(0, 3);
    const std::size_t pad = 3 - name.size();
    for (std::size_t i = 0; i < 3; ++i) dest[i] = i < pad ? ' ' : name[i - pad];
    dest[3] = 0;
}

// An atom name as the four PDB columns hold it: a one-letter element's names start in the second
// column (" CA " is the C-alpha), a two-letter element's in the first ("CA  " is calcium), and so do
// names of four characters and names that start with a digit ("1HB ").
void atomNameColumns(std::string_view name, std::string_view element, char* dest) {
    if (name.size() > 4) name = name.substr(0, 4);
    const bool firstColumn = name.size() >= 4 || element.size() == 2 || (!name.empty() && isDigit(name[0]));
    std::size_t at = 0;
    if (!firstColumn) dest[at++] = ' ';
    for (const char c : name) dest[at++] = c;
    while (at < 4) dest[at++] = ' ';
    dest[4] = 0;
}

class CifReader {
public:
    CifReader(PdbFile& file, int readSeqres) : file_(file), readSeqres_(readSeqres != 0) {}

    void parse(InputStream& stream) {
        CifTokenizer tokens(stream);
        // Text that starts with tags instead of a data_ line is taken as the first block.
        bool blockOpen = false;
        CifToken token = tokens.next();
        while (token.kind != CifTokenKind::End) {
            if (token.kind == CifTokenKind::Data) {
                flushPairs();
                if (blockOpen) break;  // only the first data block is read
                blockOpen = true;
                token = tokens.next();
            } else if (token.kind == CifTokenKind::Loop) {
                blockOpen = true;
                flushPairs();
                token = readLoop(tokens);
            } else if (token.kind == CifTokenKind::Tag) {
                blockOpen = true;
                token = readPair(tokens, token);
            } else if (token.kind == CifTokenKind::Save && token.text.size() > 5) {
                // A save frame (dictionaries) holds no coordinates: skip to its closing save_.
                flushPairs();
                do {
                    token = tokens.next();
                } while (token.kind != CifTokenKind::End && token.kind != CifTokenKind::Data &&
                         token.kind != CifTokenKind::Save);
                if (token.kind == CifTokenKind::Save) token = tokens.next();
            } else {
                token = tokens.next();
            }
        }
        flushPairs();
        inputBytes_ = tokens.bytesRead();
    }

    void build() {
        // Sequences may name chains that no atom has, so they are collected before the chains get
        // their identifiers.
        std::vector<Sequence> sequences;
        if (readSeqres_) sequences = collectSequences();
        assignChainKeys();
        StructureBuilder builder(file_);
        // The whole text is read before the first record is stored.
        builder.countInput(inputBytes_);
        storeSequences(builder, sequences);
        storeAtoms(builder);
        builder.finish();
    }

private:
    // ---- Parsing.

    void startRow(int category) {
        row_.assign(categoryItems(category).items.size(), Value{});
    }

    static void setValue(Value& slot, const CifToken& token) {
        slot.present = true;
        slot.null = token.null;
        slot.text.assign(token.text);
    }

    // loop_: its tags, then its values row by row. Returns the token that ended the loop.
    CifToken readLoop(CifTokenizer& tokens) {
        CifToken token = tokens.next();
        int category = OTHER;
        columns_.clear();
        while (token.kind == CifTokenKind::Tag) {
            int tagCategory = OTHER;
            int item = -1;
            classifyTag(token.text, tagCategory, item);
            if (columns_.empty()) category = tagCategory;
            columns_.push_back(tagCategory == category ? item : -1);
            token = tokens.next();
        }
        if (columns_.empty()) {
            while (token.kind == CifTokenKind::Value) token = tokens.next();
            return token;
        }
        if (category != OTHER) startRow(category);
        std::size_t column = 0;
        while (token.kind == CifTokenKind::Value) {
            if (category != OTHER) {
                const int item = columns_[column];
                if (item >= 0) setValue(row_[static_cast<std::size_t>(item)], token);
            }
            if (++column == columns_.size()) {
                column = 0;
                if (category != OTHER) {
                    handleRow(category);
                    startRow(category);
                }
            }
            token = tokens.next();
        }
        // A row cut short by the end of the loop is dropped.
        return token;
    }

    // A tag and its value outside a loop; the items of one category given this way form one row.
    CifToken readPair(CifTokenizer& tokens, const CifToken& tag) {
        int category = OTHER;
        int item = -1;
        classifyTag(tag.text, category, item);
        if (category != pairCategory_) {
            flushPairs();
            pairCategory_ = category;
            if (category != OTHER) startRow(category);
        }
        CifToken value = tokens.next();
        if (value.kind != CifTokenKind::Value) return value;  // a tag without value
        if (category != OTHER && item >= 0) setValue(row_[static_cast<std::size_t>(item)], value);
        return tokens.next();
    }

    void flushPairs() {
        if (pairCategory_ != OTHER) handleRow(pairCategory_);
        pairCategory_ = OTHER;
    }

    void handleRow(int category) {
        switch (category) {
            case ATOM_SITE: readAtomRow(); break;
            case ENTITY: readEntityRow(); break;
            case ENTITY_POLY: readEntityPolyRow(); break;
            case ENTITY_POLY_SEQ: readEntityPolySeqRow(); break;
            case POLY_SEQ_SCHEME: readSchemeRow(); break;
            default: break;
        }
    }

    void readAtomRow() {
        const std::vector<Value>& v = row_;
        // Records of a category without coordinates are no atoms (and a PDB file without them has none).
        if (!v[CARTN_X].present || !v[CARTN_Y].present || !v[CARTN_Z].present) return;
        AtomRow row;
        PdbAtom& atom = row.atom;

        // The author's chain identifier is the PDB chain; the label one stands in when it is missing.
        if (v[AUTH_ASYM_ID].usable()) {
            row.chain = chains_.index(v[AUTH_ASYM_ID].text);
        } else if (v[LABEL_ASYM_ID].usable()) {
            row.chain = chains_.index(v[LABEL_ASYM_ID].text);
        } else {
            row.chain = chains_.index("");
        }
        if (v[LABEL_ASYM_ID].usable()) row.asym = asyms_.index(v[LABEL_ASYM_ID].text);
        if (v[LABEL_ENTITY_ID].usable()) row.entity = entities_.index(v[LABEL_ENTITY_ID].text);
        if (v[GROUP_PDB].usable()) row.group = startsWithNoCase(v[GROUP_PDB].text, "HETATM") ? 0 : 1;
        row.hasModel = v[MODEL_NUM].usable() && parseInt(v[MODEL_NUM].text, row.model);
        if (row.asym >= 0) {
            if (static_cast<int>(asymChain_.size()) <= row.asym) asymChain_.resize(static_cast<std::size_t>(row.asym) + 1, -1);
            if (asymChain_[static_cast<std::size_t>(row.asym)] < 0) asymChain_[static_cast<std::size_t>(row.asym)] = row.chain;
        }
        if (row.entity >= 0) entityChains_.emplace_back(row.entity, row.chain);
        row.part = row.asym >= 0 ? row.asym : row.entity >= 0 ? ENTITY_PART + row.entity : -1;

        const Value& number = v[AUTH_SEQ_ID].usable() ? v[AUTH_SEQ_ID] : v[LABEL_SEQ_ID];
        row.usable = number.usable() && parseInt(number.text, atom.residueNumber) &&
                     v[CARTN_X].usable() && parseCoordinate(v[CARTN_X].text, atom.x) &&
                     v[CARTN_Y].usable() && parseCoordinate(v[CARTN_Y].text, atom.y) &&
                     v[CARTN_Z].usable() && parseCoordinate(v[CARTN_Z].text, atom.z);

        if (!v[ID].usable() || !parseInt(v[ID].text, atom.serial)) atom.serial = 0;
        std::string_view element;
        if (v[TYPE_SYMBOL].usable()) element = v[TYPE_SYMBOL].text;
        if (element.empty() || element.size() > 2 || !isLetter(element[0]) || (element.size() == 2 && !isLetter(element[1]))) {
            element = {};
        }
        const Value& name = v[AUTH_ATOM_ID].usable() ? v[AUTH_ATOM_ID] : v[LABEL_ATOM_ID];
        atomNameColumns(name.usable() ? std::string_view(name.text) : std::string_view(), element, atom.name);
        if (element.empty()) {
            // As the PDB reader does without element columns: from the atom name.
            atom.element[0] = atom.name[0] >= 'A' && atom.name[0] <= 'Z' ? atom.name[0] : ' ';
            atom.element[1] = atom.name[1];
        } else {
            atom.element[0] = element.size() == 2 ? upper(element[0]) : ' ';
            atom.element[1] = upper(element[element.size() - 1]);
        }
        atom.element[2] = 0;
        atom.altLoc = v[LABEL_ALT_ID].usable() && !v[LABEL_ALT_ID].text.empty() ? v[LABEL_ALT_ID].text[0] : ' ';
        const Value& residue = v[AUTH_COMP_ID].usable() ? v[AUTH_COMP_ID] : v[LABEL_COMP_ID];
        residueNameColumns(residue.usable() ? std::string_view(residue.text) : std::string_view(), atom.residueName);
        atom.insertionCode = v[INS_CODE].usable() && !v[INS_CODE].text.empty() ? v[INS_CODE].text[0] : ' ';
        atom.occupancy = v[OCCUPANCY].usable() ? parseFloat(v[OCCUPANCY].text) : 0.0f;
        atom.tempFactor = v[B_ISO].usable() ? parseFloat(v[B_ISO].text) : 0.0f;
        int charge = 0;
        // A PDB charge field holds one digit and a sign.
        if (v[FORMAL_CHARGE].usable() && parseInt(v[FORMAL_CHARGE].text, charge) && charge >= -9 && charge <= 9) {
            atom.charge = static_cast<signed char>(charge);
        }
        rows_.push_back(row);
    }

    void readEntityRow() {
        if (!row_[ENTITY_ID].usable()) return;
        const int entity = entities_.index(row_[ENTITY_ID].text);
        entityType_[entity] = row_[ENTITY_TYPE].usable() && equalsNoCase(row_[ENTITY_TYPE].text, "polymer") ? 1 : 0;
    }

    void readEntityPolyRow() {
        if (!row_[POLY_ENTITY_ID].usable()) return;
        const int entity = entities_.index(row_[POLY_ENTITY_ID].text);
        polyEntities_[entity] = true;
        if (!row_[POLY_STRAND_ID].usable()) return;
        std::vector<int>& strands = entityStrands_[entity];
        const std::string& list = row_[POLY_STRAND_ID].text;
        std::size_t start = 0;
        while (start <= list.size()) {
            std::size_t stop = list.find(',', start);
            if (stop == std::string::npos) stop = list.size();
            std::string_view strand = std::string_view(list).substr(start, stop - start);
            while (!strand.empty() && isBlank(strand.front())) strand.remove_prefix(1);
            while (!strand.empty() && isBlank(strand.back())) strand.remove_suffix(1);
            if (!strand.empty()) strands.push_back(chains_.index(strand));
            start = stop + 1;
        }
    }

    // Microheterogeneity lists several monomers under one number; SEQRES keeps the first.
    void readEntityPolySeqRow() {
        if (!row_[SEQ_ENTITY_ID].usable() || !row_[SEQ_MON_ID].usable()) return;
        const int entity = entities_.index(row_[SEQ_ENTITY_ID].text);
        polyEntities_[entity] = true;
        if (entitySequence_.find(entity) == entitySequence_.end()) entityOrder_.push_back(entity);
        EntitySequence& sequence = entitySequence_[entity];
        const std::string number = row_[SEQ_NUM].usable() ? row_[SEQ_NUM].text : std::string();
        if (!sequence.names.empty() && !number.empty() && number == sequence.lastNumber) return;
        sequence.lastNumber = number;
        sequence.names.push_back(row_[SEQ_MON_ID].text);
    }

    void readSchemeRow() {
        if (!row_[SCHEME_ASYM_ID].usable() || !row_[SCHEME_MON_ID].usable()) return;
        const int asym = asyms_.index(row_[SCHEME_ASYM_ID].text);
        if (schemeSequence_.find(asym) == schemeSequence_.end()) schemeOrder_.push_back(asym);
        SchemeSequence& sequence = schemeSequence_[asym];
        if (sequence.strand < 0 && row_[SCHEME_STRAND_ID].usable()) {
            sequence.strand = chains_.index(row_[SCHEME_STRAND_ID].text);
        }
        const std::string number = row_[SCHEME_SEQ_ID].usable() ? row_[SCHEME_SEQ_ID].text : std::string();
        if (!sequence.names.empty() && !number.empty() && number == sequence.lastNumber) return;
        sequence.lastNumber = number;
        sequence.names.push_back(row_[SCHEME_MON_ID].text);
    }

    // ---- Building.

    // One-character identifiers are kept; an empty one is a blank; longer ones get a stand-in character
    // that no one-character chain of the file uses and keep their text as the long identifier.
    void assignChainKeys() {
        keys_.assign(static_cast<std::size_t>(chains_.size()), ChainKey{});
        bool used[256] = {};
        for (int c = 0; c < chains_.size(); ++c) {
            if (chains_[c].size() == 1) used[static_cast<unsigned char>(chains_[c][0])] = true;
        }
        std::vector<char> standIns;
        for (const char c : STAND_IN_IDS) {
            if (!used[static_cast<unsigned char>(c)]) standIns.push_back(c);
        }
        std::size_t next = 0;
        for (int c = 0; c < chains_.size(); ++c) {
            const std::string& text = chains_[c];
            ChainKey& key = keys_[static_cast<std::size_t>(c)];
            if (text.empty()) {
                key.id = ' ';
            } else if (text.size() == 1) {
                key.id = text[0];
            } else {
                // Past the last stand-in they repeat; the long identifier still tells the chains apart.
                key.id = standIns.empty() ? STAND_IN_IDS[0] : standIns[next++ % standIns.size()];
                key.longId = text;
            }
        }
    }

    std::vector<Sequence> collectSequences() {
        std::vector<Sequence> sequences;
        if (!schemeOrder_.empty()) {
            for (const int asym : schemeOrder_) {
                const SchemeSequence& scheme = schemeSequence_[asym];
                int chain = scheme.strand;
                if (chain < 0 && asym < static_cast<int>(asymChain_.size())) chain = asymChain_[static_cast<std::size_t>(asym)];
                if (chain < 0) chain = chains_.index(asyms_[asym]);
                sequences.push_back(Sequence{chain, &scheme.names, false});
            }
        } else {
            for (const int entity : entityOrder_) {
                std::vector<int> strands;
                const auto given = entityStrands_.find(entity);
                if (given != entityStrands_.end() && !given->second.empty()) {
                    strands = given->second;
                } else {
                    // Damaged files may give every atom a chain of its own: no scan of the strands.
                    std::vector<char> seen(static_cast<std::size_t>(chains_.size()), 0);
                    for (const auto& [rowEntity, chain] : entityChains_) {
                        if (rowEntity != entity || seen[static_cast<std::size_t>(chain)]) continue;
                        seen[static_cast<std::size_t>(chain)] = 1;
                        strands.push_back(chain);
                    }
                }
                const std::vector<std::string>& names = entitySequence_[entity].names;
                for (std::size_t s = 0; s < strands.size(); ++s) sequences.push_back(Sequence{strands[s], &names, s > 0});
            }
        }
        // SEQRES lists the chains in the order of the coordinates: chains with atoms first, in the
        // order of their first atom, then the others as the sequences list them.
        std::vector<int> rank(static_cast<std::size_t>(chains_.size()), -1);
        int ranked = 0;
        for (const AtomRow& row : rows_) {
            if (rank[static_cast<std::size_t>(row.chain)] < 0) rank[static_cast<std::size_t>(row.chain)] = ranked++;
        }
        // A stable sort by rank keeps the sequences of one chain in their order; the unranked go last.
        std::vector<int> order(sequences.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        const auto rankOf = [&](int index) {
            const int r = rank[static_cast<std::size_t>(sequences[static_cast<std::size_t>(index)].chain)];
            return r < 0 ? ranked : r;
        };
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return rankOf(x) < rankOf(y); });
        std::vector<Sequence> ordered;
        ordered.reserve(sequences.size());
        for (const int index : order) ordered.push_back(std::move(sequences[static_cast<std::size_t>(index)]));
        return ordered;
    }

    void storeSequences(StructureBuilder& builder, const std::vector<Sequence>& sequences) {
        for (const Sequence& sequence : sequences) {
            // A short strand list (or the rows of thousands of chains) would otherwise repeat a long
            // sequence without limit: its copies share the budget of the copies into new models.
            if (sequence.copy && !builder.spendOnCopy(sequence.names->size())) continue;
            const ChainKey& key = keys_[static_cast<std::size_t>(sequence.chain)];
            PdbChain& chain = builder.sequenceChain(key.id, key.longId);
            if (chain.closed) continue;
            for (const std::string& name : *sequence.names) {
                std::string raised = name;
                for (char& c : raised) c = upper(c);
                char columnsText[4];
                residueNameColumns(raised, columnsText);
                appendResidueName(chain, columnsText);
            }
        }
    }

    // 1 when the row belongs to a polymer, 0 when not, -1 when the file does not say.
    int polymerRow(const AtomRow& row) {
        if (row.entity >= 0) {
            const auto type = entityType_.find(row.entity);
            if (type != entityType_.end()) return type->second;
            if (!entityType_.empty() || !polyEntities_.empty()) return polyEntities_.count(row.entity) ? 1 : 0;
        }
        if (row.asym >= 0 && !schemeOrder_.empty()) return schemeSequence_.count(row.asym) ? 1 : 0;
        if (row.asym >= 0 && row.group >= 0) {
            // Without entity records a label chain is a polymer when its first record is ATOM.
            const auto first = asymGroup_.emplace(row.asym, row.group).first;
            return first->second;
        }
        return -1;
    }

    // Where the file gives no ATOM/HETATM column, HETATM marks what a PDB file would write so:
    // everything outside polymers and the residues of polymers that are not standard ones.
    static bool heteroRow(const AtomRow& row, int polymer) {
        if (row.group >= 0) return row.group == 0;
        if (polymer == 0) return true;
        return residueCode(row.atom.residueName) == UNKNOWN_RESIDUE && std::strcmp(row.atom.residueName, "UNK") != 0;
    }

    // The polymer part of every chain of the model that has one ends (TER).
    void endPolymers(StructureBuilder& builder) {
        PdbModel* model = builder.currentModel();
        if (model) {
            for (std::size_t i = 0; i < model->chains.size(); ++i) {
                PdbChain& chain = *model->chains[i];
                if (!chain.closed && polymerPart_.count(&chain)) builder.endChain(chain.chainId, chain.longChainId);
            }
        }
        polymerPart_.clear();
    }

    void storeAtoms(StructureBuilder& builder) {
        bool modelStarted = false;
        int modelNumber = 0;
        for (const AtomRow& row : rows_) {
            if (row.hasModel && (!modelStarted || row.model != modelNumber)) {
                endPolymers(builder);
                if (modelStarted) builder.endModel();
                builder.startModel(row.model);
                modelStarted = true;
                modelNumber = row.model;
            }
            const ChainKey& key = keys_[static_cast<std::size_t>(row.chain)];
            PdbChain& chain = builder.coordinateChain(key.id, key.longId);
            if (chain.closed) continue;
            const auto polymerPart = polymerPart_.find(&chain);
            if (polymerPart != polymerPart_.end() && row.part != polymerPart->second) {
                // The polymer part of the chain is over: what follows under its identifier (ligands,
                // waters) comes after the TER record in a PDB file and is not read.
                builder.endChain(key.id, key.longId);
                continue;
            }
            if (!row.usable) continue;
            const int polymer = polymerRow(row);
            if (polymer == 1 && row.part >= 0 && polymerPart == polymerPart_.end()) polymerPart_.emplace(&chain, row.part);
            StructureBuilder::storeAtom(chain, row.atom, heteroRow(row, polymer));
        }
        endPolymers(builder);
    }

    struct EntitySequence {
        std::vector<std::string> names;
        std::string lastNumber;
    };
    struct SchemeSequence {
        int strand = -1;
        std::vector<std::string> names;
        std::string lastNumber;
    };

    PdbFile& file_;
    bool readSeqres_;
    long long inputBytes_ = 0;

    std::vector<Value> row_;
    std::vector<int> columns_;
    int pairCategory_ = OTHER;

    Names chains_;
    Names asyms_;
    Names entities_;
    std::vector<AtomRow> rows_;
    std::vector<int> asymChain_;                       // first chain of each label chain
    std::vector<std::pair<int, int>> entityChains_;    // (entity, chain) of every atom row
    std::map<int, int> entityType_;                    // 1 polymer, 0 other
    std::map<int, bool> polyEntities_;                 // entities that entity_poly or entity_poly_seq lists
    std::map<int, std::vector<int>> entityStrands_;
    std::map<int, EntitySequence> entitySequence_;
    std::vector<int> entityOrder_;
    std::map<int, SchemeSequence> schemeSequence_;
    std::vector<int> schemeOrder_;
    std::map<int, int> asymGroup_;

    std::vector<ChainKey> keys_;
    std::unordered_map<const PdbChain*, int> polymerPart_;  // the part (label chain) of each chain's polymer
};

}  // namespace

bool cifLooksLikeCif(InputStream& stream) {
    if (stream.pos >= stream.end) inputRefill(stream);
    const unsigned char* bytes = stream.buffer.get();
    int at = stream.pos;
    const int end = stream.end;
    // A byte order mark that some editors write before UTF-8 text.
    if (end - at >= 3 && bytes[at] == 0xEF && bytes[at + 1] == 0xBB && bytes[at + 2] == 0xBF) at += 3;
    while (at < end) {
        const char c = static_cast<char>(bytes[at]);
        if (isBlank(c)) {
            ++at;
        } else if (c == '#') {
            while (at < end && bytes[at] != '\n' && bytes[at] != '\r') ++at;
        } else {
            // No PDB record starts so; files cut from a CIF file sometimes lack their data_ line.
            const std::string_view head(reinterpret_cast<const char*>(bytes + at),
                                        static_cast<std::size_t>(end - at < 5 ? end - at : 5));
            return c == '_' || equalsNoCase(head, "data_") || equalsNoCase(head, "loop_");
        }
    }
    return false;
}

std::unique_ptr<PdbFile> cifParse(const char* name, std::unique_ptr<InputStream> stream, int readSeqres) {
    if (!stream) return nullptr;
    auto file = std::make_unique<PdbFile>();
    file->name = name ? name : "none";
    CifReader reader(*file, readSeqres);
    reader.parse(*stream);
    // A line beyond the line reader's limit is no CIF text: the file is refused, not read in part.
    const bool cut = stream->lineTooLong;
    inputClose(stream);
    if (cut) return nullptr;
    reader.build();
    return file;
}

}  // namespace vorn
