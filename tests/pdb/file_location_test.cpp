// Finding structure files: the candidate names in one directory, the name the file gets, the search
// path, the PDB mirror with its two-character subdirectories, and the once-per-process environment.
#include "pdb/file_location.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace vorn {
namespace {

using test::TempDir;

// A one-residue structure whose chain identifier tells which file was loaded.
std::string tinyPdb(char chainId) {
    char line[100];
    std::snprintf(line, sizeof line, "ATOM      1  CA  ALA %c   1      11.104  13.207   2.100  1.00  0.00           C\n",
                  chainId);
    return std::string("HEADER    TINY ") + chainId + "\n" + line;
}

std::string firstLine(std::unique_ptr<InputStream> stream) {
    std::string line;
    if (stream) inputReadLine(line, *stream);
    return line;
}

// The decoders may be missing from a build; the compressed forms are tested where they work.
void createFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test::writeFile(path, bytes);
}

void copyData(const std::string& relative, const std::string& to) {
    createFile(to, test::readFile(test::dataPath(relative)));
}

// The chain identifier of the first chain of the file found for `path`; nullopt when none was found.
std::optional<char> loadedFrom(const std::string& path) {
    const std::unique_ptr<PdbFile> file = pdbLoad(path, 1);
    if (!file || file->models.empty() || file->models[0]->chains.empty()) return std::nullopt;
    return file->models[0]->chains[0]->chainId;
}

// --- One directory -------------------------------------------------------------------------------

struct CandidateCase {
    const char* name;
    const char* fileName;  // the one file in the directory
    const char* form;      // "" plain, ".Z" or ".gz"
};

void PrintTo(const CandidateCase& c, std::ostream* out) { *out << c.name; }

class Candidate : public testing::TestWithParam<CandidateCase> {};

// Every candidate name in every form is found when asked for as 1abc.
TEST_P(Candidate, IsFoundForTheBareIdentifier) {
    const CandidateCase& c = GetParam();
    const std::string form = c.form;
    TempDir dir;
    const std::string path = dir.file(std::string(c.fileName) + form);
    if (form.empty()) {
        createFile(path, tinyPdb('Q'));
    } else {
        copyData("compressed/1hpv.pdb" + form, path);
    }
    const std::string line = firstLine(findInDirectory(dir.path().c_str(), "1abc"));
    EXPECT_EQ(line, form.empty() ? "HEADER    TINY Q" : test::readFile(test::dataPath("1hpv.pdb")).substr(0, 80));
}

const CandidateCase CANDIDATE_CASES[] = {
    {"Name", "1abc", ""},           {"NameZ", "1abc", ".Z"},           {"NameGz", "1abc", ".gz"},
    {"Pdb", "1abc.pdb", ""},        {"PdbZ", "1abc.pdb", ".Z"},        {"PdbGz", "1abc.pdb", ".gz"},
    {"Ent", "1abc.ent", ""},        {"EntZ", "1abc.ent", ".Z"},        {"EntGz", "1abc.ent", ".gz"},
    {"PdbEnt", "pdb1abc.ent", ""},  {"PdbEntZ", "pdb1abc.ent", ".Z"},  {"PdbEntGz", "pdb1abc.ent", ".gz"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Candidate, testing::ValuesIn(CANDIDATE_CASES),
                         [](const testing::TestParamInfo<CandidateCase>& param) { return param.param.name; });

TEST(FindInDirectory, TriesTheCandidatesInOrder) {
    TempDir dir;
    const char* const order[] = {"1abc", "1abc.pdb", "1abc.ent", "pdb1abc.ent"};
    const char ids[] = {'A', 'B', 'C', 'D'};
    for (int i = 0; i < 4; ++i) createFile(dir.file(order[i]), tinyPdb(ids[i]));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(firstLine(findInDirectory(dir.path().c_str(), "1abc")), std::string("HEADER    TINY ") + ids[i]);
        std::filesystem::remove(dir.file(order[i]));
    }
    EXPECT_EQ(findInDirectory(dir.path().c_str(), "1abc"), nullptr);
}

TEST(FindInDirectory, CompressedFormsOfACandidateComeBeforeTheNextCandidate) {
    TempDir dir;
    copyData("compressed/1hpv.pdb.gz", dir.file("1abc.gz"));
    createFile(dir.file("1abc.pdb"), tinyPdb('B'));
    EXPECT_TRUE(firstLine(findInDirectory(dir.path().c_str(), "1abc")).starts_with("HEADER    HYDROLASE"));
}

// A directory opens for reading on this system; it must not hide the next candidate.
TEST(FindInDirectory, PassesOverDirectoriesNamedLikeACandidate) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("1abc"));
    std::filesystem::create_directories(dir.file("1abc.pdb"));
    createFile(dir.file("1abc.ent"), tinyPdb('C'));
    EXPECT_EQ(firstLine(findInDirectory(dir.path().c_str(), "1abc")), "HEADER    TINY C");
}

// --- Search paths ------------------------------------------------------------------------------

// Runs in a fresh working directory with the search variables unset and the cache forgotten;
// everything is put back afterwards.
class FileLocation : public testing::Test {
protected:
    void SetUp() override {
        saved_ = std::filesystem::current_path();
        std::filesystem::create_directories(work());
        std::filesystem::current_path(work());
        for (const char* name : {"VORN_SEARCH_PATH", "VORN_PDB_PATH"}) unsetenv(name);
        resetSearchPathCache();
    }
    void TearDown() override {
        std::filesystem::current_path(saved_);
        for (const char* name : {"VORN_SEARCH_PATH", "VORN_PDB_PATH"}) unsetenv(name);
        resetSearchPathCache();
    }
    std::string work() const { return root_.file("work"); }
    std::string at(const std::string& relative) const { return root_.file(relative); }
    static void setSearchPath(const std::string& value) { setenv("VORN_SEARCH_PATH", value.c_str(), 1); }
    static void setMirror(const std::string& value) { setenv("VORN_PDB_PATH", value.c_str(), 1); }

private:
    TempDir root_;
    std::filesystem::path saved_;
};

struct NameCase {
    const char* name;
    const char* typed;      // the path as the user wrote it
    const char* fileName;   // the file that exists, relative to the working directory
    const char* expected;   // the file's name
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class FileName : public FileLocation, public testing::WithParamInterface<NameCase> {};

// The file is named after what the user typed, without directory and extension, whatever
// candidate actually opened.
TEST_P(FileName, IsTheTypedNameWithoutDirectoryAndExtension) {
    const NameCase& c = GetParam();
    createFile(work() + "/" + c.fileName, tinyPdb('A'));
    const std::unique_ptr<PdbFile> file = pdbLoad(c.typed, 1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->name, c.expected);
    ASSERT_EQ(file->modelCount(), 1);
    ASSERT_EQ(file->models[0]->chainCount(), 1);
    EXPECT_EQ(file->models[0]->chains[0]->displayName, std::string(c.expected) + ":A");
}

const NameCase NAME_CASES[] = {
    {"IdentifierFoundAsPdbEnt", "1abc", "pdb1abc.ent", "1abc"},
    {"PdbExtensionCut", "1abc.pdb", "1abc.pdb", "1abc"},
    {"ExtensionCutWithoutRegardToCase", "1ABC.PDB", "1ABC.PDB", "1ABC"},
    {"EntExtensionCut", "pdb1abc.ent", "pdb1abc.ent", "pdb1abc"},
    {"SixCharactersLoseTheExtension", "ab.ent", "ab.ent", "ab"},
    {"FiveCharactersKeepTheExtension", "x.pdb", "x.pdb", "x.pdb"},
    {"OnlyALastExtensionIsCut", "1abc.ent.gz", "1abc.ent.gz", "1abc.ent.gz"},
    {"TypedExtensionKeptWhenItIsNotTheLast", "1abc.pdb.old", "1abc.pdb.old", "1abc.pdb.old"},
    {"DirectoryLeftOut", "sub/dir/1abc.pdb", "sub/dir/1abc.pdb", "1abc"},
    {"DirectoryLeftOutWhenACandidateOpened", "sub/1abc", "sub/1abc.ent", "1abc"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FileName, testing::ValuesIn(NAME_CASES),
                         [](const testing::TestParamInfo<NameCase>& param) { return param.param.name; });

TEST_F(FileLocation, NothingFoundGivesNull) {
    EXPECT_EQ(pdbLoad("1abc", 1), nullptr);
    EXPECT_EQ(pdbLoad("", 1), nullptr);
    EXPECT_EQ(pdbLoad("sub/", 1), nullptr);
}

TEST_F(FileLocation, EmptyFileGivesAFileWithoutModels) {
    createFile(work() + "/empty.pdb", "");
    const std::unique_ptr<PdbFile> file = pdbLoad("empty.pdb", 1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->modelCount(), 0);
}

TEST_F(FileLocation, SearchPathEntriesAreTriedInOrderAndEmptyOnesSkipped) {
    createFile(at("second/1abc.pdb"), tinyPdb('S'));
    setSearchPath(at("missing") + ";;" + at("second") + ";");
    EXPECT_EQ(loadedFrom("1abc"), 'S');

    resetSearchPathCache();
    createFile(at("first/pdb1abc.ent"), tinyPdb('F'));
    setSearchPath(at("first") + ";" + at("second"));
    EXPECT_EQ(loadedFrom("1abc"), 'F');
}

TEST_F(FileLocation, WorkingDirectoryComesBeforeTheSearchPathAndTheSearchPathBeforeTheMirror) {
    createFile(at("entry/1abc"), tinyPdb('E'));
    createFile(at("mirror/1abc"), tinyPdb('M'));
    setSearchPath(at("entry"));
    setMirror(at("mirror"));
    EXPECT_EQ(loadedFrom("1abc"), 'E');
    createFile(work() + "/1abc.ent", tinyPdb('W'));
    EXPECT_EQ(loadedFrom("1abc"), 'W');
}

TEST_F(FileLocation, RelativePathWithDirectoryIsSearchedUnderEachEntry) {
    createFile(at("entry/1abc.pdb"), tinyPdb('N'));  // the name alone: not where sub/1abc points
    setSearchPath(at("entry"));
    EXPECT_EQ(loadedFrom("sub/1abc"), std::nullopt);
    createFile(at("entry/sub/1abc.pdb"), tinyPdb('S'));
    EXPECT_EQ(loadedFrom("sub/1abc"), 'S');
}

// An absolute path (a leading separator or a drive letter and colon) is looked up only where it
// points: every place a search would try holds a matching file here.
TEST_F(FileLocation, AbsolutePathIsNotSearched) {
    const std::string absolute = at("nowhere/1abc");
    createFile(at("entry") + absolute, tinyPdb('E'));
    createFile(at("mirror") + absolute, tinyPdb('M'));
    createFile(at("mirror/ab/1abc"), tinyPdb('M'));
    createFile(at("entry/C:1abc"), tinyPdb('E'));
    createFile(at("mirror/C:1abc"), tinyPdb('M'));
    setSearchPath(at("entry"));
    setMirror(at("mirror"));
    EXPECT_EQ(loadedFrom(absolute), std::nullopt);
    EXPECT_EQ(loadedFrom("C:1abc"), std::nullopt);
    createFile(absolute, tinyPdb('A'));
    EXPECT_EQ(loadedFrom(absolute), 'A');
}

TEST_F(FileLocation, EnvironmentIsReadOnceByTheFirstSearch) {
    createFile(at("one/1abc"), tinyPdb('1'));
    createFile(at("two/2xyz"), tinyPdb('2'));
    createFile(work() + "/3def", tinyPdb('3'));
    // A file found in the working directory needs no search and reads nothing.
    setSearchPath(at("nowhere"));
    EXPECT_EQ(loadedFrom("3def"), '3');
    setSearchPath(at("one"));
    EXPECT_EQ(loadedFrom("1abc"), '1');
    // The first search fixed the values: changes afterwards have no effect.
    setSearchPath(at("two"));
    setMirror(at("two"));
    EXPECT_EQ(loadedFrom("2xyz"), std::nullopt);
    EXPECT_EQ(loadedFrom("1abc"), '1');
    resetSearchPathCache();
    EXPECT_EQ(loadedFrom("2xyz"), '2');
}

struct MirrorCase {
    const char* name;
    const char* typed;
    const char* fileName;  // relative to the mirror root
    bool found;
};

void PrintTo(const MirrorCase& c, std::ostream* out) { *out << c.name; }

class Mirror : public FileLocation, public testing::WithParamInterface<MirrorCase> {};

TEST_P(Mirror, FindsFilesUnderTheRootAndItsTwoCharacterSubdirectories) {
    const MirrorCase& c = GetParam();
    createFile(at("mirror/") + c.fileName, tinyPdb('M'));
    setMirror(at("mirror"));
    EXPECT_EQ(loadedFrom(c.typed), c.found ? std::optional<char>('M') : std::nullopt);
}

const MirrorCase MIRROR_CASES[] = {
    {"RootItself", "1abc", "1abc.pdb", true},
    {"RootWithTheDirectory", "sub/1abc", "sub/1abc.ent", true},
    {"RootWithoutTheDirectoryIsNotTried", "sub/1abc", "1abc.ent", false},
    {"IdentifierUsesCharactersTwoAndThree", "1abc", "ab/pdb1abc.ent", true},
    {"IdentifierWithExtension", "1abc.pdb", "ab/1abc.pdb", true},
    {"LongerNameWithoutDot", "1abcdefg", "ab/1abcdefg", true},
    {"DotAtSeventhCharacter", "1abc_A.pdb", "ab/1abc_A.pdb", true},
    {"PdbPrefixedNameUsesCharactersFiveAndSix", "pdb1abc", "ab/pdb1abc.ent", true},
    {"PdbPrefixedNameWithExtension", "pdb1abc.ent", "ab/pdb1abc.ent", true},
    {"AnySevenCharacterName", "abcdefg", "ef/abcdefg", true},
    {"SubdirectoryIgnoresTheDirectory", "sub/1abc", "ab/1abc", true},
    {"WrongSubdirectory", "1abc", "bc/pdb1abc.ent", false},
    {"ThreeCharacters", "abc", "bc/abc", true},
    {"TwoCharactersHaveNoSubdirectory", "ab", "b/ab", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, Mirror, testing::ValuesIn(MIRROR_CASES),
                         [](const testing::TestParamInfo<MirrorCase>& param) { return param.param.name; });

TEST_F(FileLocation, MirrorFindsACompressedEntryFromItsIdentifier) {
    copyData("compressed/1hpv.pdb.gz", at("mirror/ab/pdb1abc.ent.gz"));
    setMirror(at("mirror"));
    const std::unique_ptr<PdbFile> file = pdbLoad("1abc", 1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->name, "1abc");
    ASSERT_GE(file->modelCount(), 1);
    std::vector<std::string> names;
    for (const auto& chain : file->models[0]->chains) names.push_back(chain->displayName);
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "1abc:A");
    EXPECT_EQ(names[1], "1abc:B");
}

}  // namespace
}  // namespace vorn
