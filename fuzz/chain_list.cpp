// Feeds the chain-list grammar: the input after its first byte is a file argument "x.pdb:<list>",
// split as the job driver splits it and applied to a fixed file of two models (chains A, B, a blank
// chain and a lower-case one; insertion codes; a model 2 with chains A and C). The first byte sets
// renumbering (bit 0) and chain announcements (bit 1). Every chain taken must keep the structure
// model's rules.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/chain_selection.hpp"
#include "base/console_log.hpp"
#include "fuzz/fuzz_support.hpp"
#include "tests/pdb/structure_rules.hpp"

namespace {

using namespace vorn;

struct ResidueSpec {
    int number;
    char code;
};

void appendChain(std::string& text, int& serial, char chainId, const std::vector<ResidueSpec>& residues) {
    for (const ResidueSpec& residue : residues) {
        for (const char* atom : {" N  ", " CA "}) {
            char line[100];
            std::snprintf(line, sizeof line, "ATOM  %5d %s GLY %c%4d%c   %8.3f%8.3f%8.3f  1.00  0.00           %c\n",
                          serial, atom, chainId, residue.number, residue.code, 1.5 * serial, 0.5 * residue.number,
                          1.0, atom[1]);
            text += line;
            ++serial;
        }
    }
    text += "TER\n";
}

std::string fixtureText() {
    std::string text = "MODEL        1\n";
    int serial = 1;
    appendChain(text, serial, 'A', {{1, ' '}, {2, ' '}, {3, ' '}, {3, 'A'}, {3, 'B'}, {4, ' '}, {-2, ' '}});
    appendChain(text, serial, 'B', {{10, 'X'}, {11, ' '}, {12, ' '}, {13, ' '}});
    appendChain(text, serial, ' ', {{1, ' '}, {2, ' '}});
    appendChain(text, serial, 'a', {{5, ' '}});
    text += "ENDMDL\nMODEL        2\n";
    appendChain(text, serial, 'A', {{1, ' '}, {2, ' '}, {3, ' '}});
    appendChain(text, serial, 'C', {{7, ' '}, {8, ' '}});
    text += "ENDMDL\n";
    return text;
}

const std::string FIXTURE = fixtureText();

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string argument = "x.pdb:" + std::string(reinterpret_cast<const char*>(data) + 1, size - 1);

    const FileArgument split = splitFileArgument(argument);
    if (argument != split.fileName + ":" + split.chainList) fuzz::fail("split loses text", argument);

    RunSettings settings;
    settings.readSeqres = 1;
    settings.renumberResidues = data[0] & 1;
    settings.announceChains = (data[0] >> 1) & 1;
    std::unique_ptr<PdbFile> file =
        fuzz::loadStructure(reinterpret_cast<const std::uint8_t*>(FIXTURE.data()), FIXTURE.size(), "x", 1);
    if (!file || file->modelCount() != 2) fuzz::fail("fixture");
    std::vector<std::unique_ptr<PdbChain>> chains;
    selectChains(split, std::move(file), settings, chains, LogTarget{0, nullptr});
    for (const auto& chain : chains) {
        if (!chain) fuzz::fail("null chain taken");
        const std::string problem = test::checkLinked(*chain);
        if (!problem.empty()) fuzz::fail("structure model rule", chain->displayName + ": " + problem);
    }
    return 0;
}
