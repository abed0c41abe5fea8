// The alignment run in process: chains moved onto a common frame, and the refusal when nothing aligns.
#include "app/alignment_run.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "pdb/file_location.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

// Gives back a copy of chain 0 of model 0, so the result outlives the PdbFile, which is destroyed
// on return. The result is null when the load fails or there is no model or chain to copy; callers
// assert it before use.
std::unique_ptr<PdbChain> firstChain(const std::string& relative) {
    std::unique_ptr<PdbFile> file = pdbLoad(test::dataPath(relative), 1);
    if (!file || file->models.empty() || file->models[0]->chains.empty()) return nullptr;
    return pdbCopyChain(*file->models[0]->chains[0]);
}

RunSettings quietSettings(int formats) {
    RunSettings settings = test::builtInSettings();
    settings.showProgress = 0;
    settings.formats = formats;
    return settings;
}

// A copy of a chain, turned and shifted far away, ends up on top of the original: the run moves the
// chains' own atoms.
TEST(AlignmentRun, MovesAMovedCopyBackOntoItsOriginal) {
    std::unique_ptr<PdbChain> original = firstChain("zf/1ard.pdb");
    ASSERT_TRUE(original);
    std::vector<std::unique_ptr<PdbChain>> chains;
    chains.push_back(pdbCopyChain(*original));
    chains.push_back(pdbCopyChain(*original));
    const double c = std::cos(1.1), s = std::sin(1.1);
    // Turns the copy by 1.1 radians about the z axis, then shifts it by (40, -25, 60).
    for (PdbAtom& atom : chains[1]->atoms) {
        // Both old values are kept because atom.x is overwritten before the new y is worked out
        // from it.
        const double x = atom.x, y = atom.y;
        atom.x = c * x - s * y + 40;
        atom.y = s * x + c * y - 25;
        atom.z += 60;
    }

    std::FILE* log = std::tmpfile();
    ASSERT_TRUE(log);
    JobSpec job;
    job.prefix = "unused";
    EXPECT_EQ(runAlignment(chains, job, quietSettings(0), LogTarget{0, log}, 1), JobOutcome::Written);

    EXPECT_EQ(test::streamText(log), "");
    double worst = 0;
    ASSERT_EQ(chains[0]->atoms.size(), chains[1]->atoms.size());
    for (size_t i = 0; i < chains[0]->atoms.size(); ++i) {
        const PdbAtom& a = chains[0]->atoms[i];
        const PdbAtom& b = chains[1]->atoms[i];
        // Pairs atoms by index. That works because both chains started as copies of one chain and
        // their sizes were just asserted equal.
        worst = std::max(worst, std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                                          (a.z - b.z) * (a.z - b.z)));
    }
    EXPECT_LT(worst, 1e-3);
    std::fclose(log);
}

// Chains too short for any fragment give the warning and no result files.
TEST(AlignmentRun, WarnsAndWritesNothingWhenNoPositionAligns) {
    std::vector<std::unique_ptr<PdbChain>> chains;
    for (int k = 0; k < 2; ++k) {
        std::unique_ptr<PdbChain> chain = firstChain("zf/1ard.pdb");
        ASSERT_TRUE(chain);
        chain->residues.resize(3);
        // Residues and sequence codes are cut to the same length, since they describe the same
        // positions.
        chain->sequence.codes.resize(3);
        // lastAtom is an inclusive index, so lastAtom + 1 atoms remain: those up to the end of the
        // third residue.
        int lastAtom = chain->residues[2].lastAtom;
        chain->atoms.resize(lastAtom + 1);
        chains.push_back(std::move(chain));
    }
    test::TempDir dir;
    std::FILE* log = std::tmpfile();
    ASSERT_TRUE(log);
    JobSpec job;
    job.prefix = dir.file("P");
    // FORMAT_ALL asks for result files, so their absence below comes from the refusal and not from
    // an empty format selection.
    EXPECT_EQ(runAlignment(chains, job, quietSettings(FORMAT_ALL), LogTarget{0, log}, 1), JobOutcome::Failed);

    EXPECT_EQ(test::streamText(log), " * Unable to align structures, no output files generated.\n");
    for (const char* ending : {".pdb", ".txt", ".fasta", ".spt", "_bent.pdb"}) {
        EXPECT_FALSE(test::fileExists(dir.file(std::string("P") + ending))) << ending;
    }
    std::fclose(log);
}

}  // namespace
}  // namespace vorn
