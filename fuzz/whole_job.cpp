// Feeds a whole job: the input is a structure file (PDB or mmCIF, plain or compressed) whose chains
// are taken as a file given without chain list and aligned against a fixed zinc finger, with the bent
// results, partial positions and every format. Inputs giving more than MAX_CHAINS chains or a chain
// of more than MAX_RESIDUES residues are passed over, so one run stays short. Every result file is
// checked: no NaN or infinity where a number is written (PDB coordinates, occupancies and
// temperature factors; the report's RMSD, score and P-value), and no PDB record wider than 80 columns.
// The same job is then run again on four threads: it must write the same files, byte for byte (the
// MSF date line aside).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/alignment_run.hpp"
#include "app/chain_selection.hpp"
#include "base/console_log.hpp"
#include "app/job_driver.hpp"
#include "app/options.hpp"
#include "fuzz/fuzz_support.hpp"
#include "tests/pdb/structure_rules.hpp"
#include "tests/test_support.hpp"

namespace {

using namespace vorn;

constexpr int MAX_CHAINS = 3;
constexpr int MAX_RESIDUES = 150;
constexpr int MAX_ATOMS = 3000;

std::unique_ptr<PdbChain> loadPartner() {
    const std::string text = test::readFile(VORN_FUZZ_DATA "/partner.pdb");
    std::unique_ptr<PdbFile> file =
        fuzz::loadStructure(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), "partner", 1);
    if (!file || file->modelCount() != 1 || file->models[0]->chainCount() != 1) fuzz::fail("partner file");
    return std::move(file->models[0]->chains[0]);
}

RunSettings jobSettings(int threads) {
    RunSettings settings;
    settings.readSeqres = 1;
    settings.announceChains = 0;
    settings.renumberResidues = 0;
    settings.relabelChains = 1;
    settings.showProgress = 0;
    settings.writeBent = 1;
    settings.addPartialPositions = 1;
    settings.cutoff = 5.0;
    settings.formats = FORMAT_ALL;
    settings.threadCount = static_cast<unsigned>(threads);
    settings.acceptedThreadCount = threads;
    return settings;
}

// True when the whole text is one finite number (blanks around it allowed).
bool finiteNumber(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return false;
    while (*end == ' ') ++end;
    return *end == '\0' && std::isfinite(value);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

void checkStructureFile(const std::string& path) {
    for (const std::string& record : lines(test::readFile(path))) {
        if (record.size() > 80) fuzz::fail("PDB record wider than 80 columns", path + ": " + record);
        if (record.rfind("ATOM  ", 0) != 0 && record.rfind("HETATM", 0) != 0) continue;
        // x, y, z, occupancy, temperature factor
        for (const auto& [first, width] : {std::pair{30, 8}, {38, 8}, {46, 8}, {54, 6}, {60, 6}}) {
            if (!finiteNumber(record.substr(first, width))) fuzz::fail("number in a PDB record", path + ": " + record);
        }
    }
}

void checkReport(const std::string& path) {
    for (const std::string& line : lines(test::readFile(path))) {
        for (const char* label : {"Core RMSD: ", "Raw Score: ", "P-value: "}) {
            const std::string start = label;
            if (line.rfind(start, 0) == 0 && !finiteNumber(line.substr(start.size()))) {
                fuzz::fail("number in the report", path + ": " + line);
            }
        }
    }
}

// The result files of the directory by name, without the MSF date line, which tells the time of the run.
std::map<std::string, std::string> resultFiles(const std::string& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        std::string text;
        for (const std::string& line : lines(test::readFile(entry.path().string()))) {
            if (line.find(" MSF: ") == std::string::npos) text += line + '\n';
        }
        files[entry.path().filename().string()] = text;
    }
    return files;
}

void clearDirectory(const std::string& directory) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) std::filesystem::remove(entry, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::unique_ptr<PdbChain> partner = loadPartner();
    static const RunSettings settings = jobSettings(1);
    static const RunSettings threaded = jobSettings(4);
    const LogTarget log{0, nullptr};

    std::unique_ptr<PdbFile> file = fuzz::loadStructure(data, size, "m", settings.readSeqres);
    if (!file || file->modelCount() == 0) return 0;
    std::vector<std::unique_ptr<PdbChain>> chains;
    selectChains(FileArgument{"m.pdb", ""}, std::move(file), settings, chains, log);
    if (chains.empty() || static_cast<int>(chains.size()) > MAX_CHAINS) return 0;
    for (const auto& chain : chains) {
        if (chain->residueCount() > MAX_RESIDUES || chain->atomCount() > MAX_ATOMS) return 0;
        // Chains taken whole keep what the reader made of them, HETATM-only chains included.
        const std::string problem = test::checkLoaded(*chain);
        if (!problem.empty()) fuzz::fail("structure model rule", chain->displayName + ": " + problem);
    }
    chains.push_back(pdbCopyChain(*partner));
    relabelChainList(chains);
    // The alignment moves the chains' atoms: the threaded run starts from copies.
    std::vector<std::unique_ptr<PdbChain>> copies;
    for (const auto& chain : chains) copies.push_back(pdbCopyChain(*chain));

    const std::string& directory = fuzz::scratchDirectory();
    JobSpec job;
    job.prefix = directory + "/out";
    job.files = {"m.pdb", "partner.pdb"};
    runAlignment(chains, job, settings, log, 1);

    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string path = entry.path().string();
        const std::string extension = entry.path().extension().string();
        if (extension == ".pdb") checkStructureFile(path);
        if (extension == ".txt") checkReport(path);
    }
    const std::map<std::string, std::string> single = resultFiles(directory);
    clearDirectory(directory);

    runAlignment(copies, job, threaded, log, 1);
    const std::map<std::string, std::string> several = resultFiles(directory);
    clearDirectory(directory);
    if (several != single) {
        std::string names;
        for (const auto& [name, text] : single) {
            const auto other = several.find(name);
            if (other == several.end() || other->second != text) names += " " + name;
        }
        fuzz::fail("four threads write other results than one", names);
    }
    return 0;
}
