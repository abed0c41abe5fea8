// The superimposed PDB result of an alignment and its bent variant, in which every part of a chain
// is moved with the transform of its own block.
#include "output/structure_files.hpp"

#include <cstdio>

#include "align/bent_coordinates.hpp"
#include "output/result_file.hpp"
#include "pdb/pdb_writer.hpp"

namespace vorn {

namespace {

// The member chains in `order` (input indices).
std::vector<const PdbChain*> chainsInOrder(const std::vector<int>& order, const MultipleAlignment& alignment) {
    // Entries of order are read up to memberCount, so the order must have passed validOrder first;
    // a shorter one would be read past its end.
    const int memberCount = alignment.memberCount();
    std::vector<const PdbChain*> chains;
    chains.reserve(memberCount);
    for (int i = 0; i < memberCount; ++i) {
        // The first member whose inputIndex matches is taken. An index that matches none, or a
        // member without a chain, adds nothing, so the result can be shorter than memberCount.
        for (const AlignedStructure* member : alignment.members) {
            if (member && member->inputIndex == order[i]) {
                if (member->chain) chains.push_back(member->chain);
                break;
            }
        }
    }
    return chains;
}

bool validOrder(const std::vector<int>& order, const MultipleAlignment& alignment) {
    // An order longer than the member count is accepted and its surplus entries are ignored; an
    // empty one is refused even when there are no members.
    return !order.empty() && static_cast<int>(order.size()) >= alignment.memberCount();
}

std::string textOf(const std::vector<const PdbChain*>& chains) {
    std::string text;
    // pdbWriteChains writes only to a stream, so the text goes through a temporary file and is
    // read back. The result is empty when that file cannot be made.
    std::FILE* file = std::tmpfile();
    if (!file) return text;
    pdbWriteChains(chains, file);
    // Going from writing to reading on one stream needs a repositioning in between, and reading
    // has to start at the first byte.
    std::rewind(file);
    char buffer[16384];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    return text;
}

}  // namespace

int writeSuperimposedPdb(const std::vector<int>& order, const MultipleAlignment& alignment,
                         const std::string& fileName) {
    // Tested before the file is created, so an unusable order leaves an existing file of that name
    // untouched.
    if (!validOrder(order, alignment)) return 0;
    ResultFile file = createResultFile(fileName);
    if (!file) return 0;
    pdbWriteChains(chainsInOrder(order, alignment), file.get());
    return closeResultFile(file) ? 1 : 0;
}

std::string superimposedPdbText(const std::vector<int>& order, const MultipleAlignment& alignment) {
    return validOrder(order, alignment) ? textOf(chainsInOrder(order, alignment)) : std::string();
}

int writeBentPdb(const std::string& fileName, const std::vector<int>& order, MultipleAlignment& alignment,
                 std::string* text) {
    // One entry per member, with an empty vector for a member without a chain, so that saved[k]
    // belongs to members[k] when the atoms are put back.
    std::vector<std::vector<PdbAtom>> saved;
    saved.reserve(alignment.members.size());
    for (const AlignedStructure* member : alignment.members) {
        saved.push_back(member && member->chain ? member->chain->atoms : std::vector<PdbAtom>());
    }
    // Moving atoms block by block needs at least one block; without one the chains stay as they are.
    if (alignment.blockCount() > 0) applyBentTransforms(alignment);
    // The file and the text are both made while the atoms are still moved, so both calls must come
    // before the loop that restores them. If writing fails, text keeps its old value.
    const int result = writeSuperimposedPdb(order, alignment, fileName);
    if (text && result) *text = superimposedPdbText(order, alignment);
    for (std::size_t k = 0; k < alignment.members.size(); ++k) {
        AlignedStructure* member = alignment.members[k];
        if (member && member->chain) member->chain->atoms = std::move(saved[k]);
    }
    return result;
}

std::string bentPdbText(const std::vector<int>& order, MultipleAlignment& alignment) {
    if (!validOrder(order, alignment)) return std::string();
    std::vector<std::vector<PdbAtom>> atoms;
    atoms.reserve(alignment.members.size());
    for (const AlignedStructure* member : alignment.members) {
        atoms.push_back(member && member->chain ? member->chain->atoms : std::vector<PdbAtom>());
    }
    // The rows are copied as well as the atoms, because the bent transforms also refit the cells;
    // writeBentPdb leaves those refitted, while this function puts them back.
    const std::vector<AlignmentRow> rows = alignment.rows;
    if (alignment.blockCount() > 0) applyBentTransforms(alignment);
    std::string text = superimposedPdbText(order, alignment);
    alignment.rows = rows;
    for (std::size_t k = 0; k < alignment.members.size(); ++k) {
        AlignedStructure* member = alignment.members[k];
        if (member && member->chain) member->chain->atoms = std::move(atoms[k]);
    }
    return text;
}

}  // namespace vorn
