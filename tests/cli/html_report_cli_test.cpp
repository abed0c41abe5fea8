// Runs of the real binary for the HTML report, each page opened in headless Chromium with the network
// off by tests/browser/check_report.cjs: it loads without a console error, the 3D view is drawn, the
// alignment shows each member's row, and a column links to its residues in 3D and back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "output/html_report.hpp"
#include "output/text_encoding.hpp"
#include "tests/output/alignment_fixture.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

constexpr const char* CHROMIUM = "/usr/bin/chromium";

// Why the browser tests cannot run here, or "" when they can.
std::string browserMissing() {
    if (!htmlReportAvailable()) return "this build has no 3D viewer library (npm could not fetch it)";
    if (std::string(VORN_BROWSER_MODULES).empty()) return "puppeteer-core is not installed (npm could not fetch it)";
    if (std::system("node --version >/dev/null 2>&1") != 0) return "node is not installed";
    if (access(CHROMIUM, X_OK) != 0) return "chromium is not installed";
    return "";
}

struct PageRun {
    std::vector<std::vector<std::string>> records;
    std::string problems;  // every "problem" record, and the driver's other output

    std::vector<std::vector<std::string>> all(const std::string& kind) const {
        std::vector<std::vector<std::string>> found;
        for (const auto& record : records) {
            if (record[0] == kind) found.push_back(record);
        }
        return found;
    }
};

PageRun openPage(const std::string& page, const std::string& screenshot) {
    const std::string command = "NODE_PATH=" + test::shellQuoted(VORN_BROWSER_MODULES) + " CHROMIUM=" + CHROMIUM +
                                " node " + test::shellQuoted(test::testsPath("browser/check_report.cjs")) + " " +
                                test::shellQuoted(page) + " " + test::shellQuoted(screenshot) + " 2>&1";
    PageRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    if (status != 0) run.problems += "driver exit status " + std::to_string(status) + "\n";
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
            fields.push_back(line.substr(start, tab - start));
        }
        fields.push_back(line.substr(start));
        if (fields.size() < 2 || fields[0] == "problem") {
            run.problems += line + "\n";
        } else {
            run.records.push_back(fields);
        }
    }
    return run;
}

// The FASTA entries of a file: name and the whole gapped row.
std::vector<std::pair<std::string, std::string>> fastaEntries(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] == '>') {
            entries.emplace_back(line.substr(1), "");
        } else if (!entries.empty()) {
            entries.back().second += line;
        }
    }
    return entries;
}

// What a reader of the page sees, against the result's own FASTA file; the names as UTF-8.
void expectPageShowsTheResult(const std::string& prefix, const std::string& screenshot) {
    const PageRun run = openPage(prefix + ".html", screenshot);
    EXPECT_EQ(run.problems, "");
    const auto pixels = run.all("pixels");
    ASSERT_EQ(pixels.size(), 1u);
    EXPECT_GT(std::stoi(pixels[0][1]), 2000);  // the chains cover a good part of the view

    const auto entries = fastaEntries(test::readFile(prefix + ".fasta"));
    const auto rows = run.all("row");
    ASSERT_EQ(rows.size(), entries.size());
    for (std::size_t m = 0; m < rows.size(); ++m) {
        EXPECT_EQ(rows[m][2], latin1ToUtf8(entries[m].first));
        EXPECT_EQ(rows[m][3], entries[m].second) << rows[m][2];
    }

    // A core column has a residue of every member; each one is highlighted whole, nothing else.
    const auto click = run.all("click");
    ASSERT_EQ(click.size(), 1u);
    EXPECT_EQ(click[0][2], "core");
    const auto shown = run.all("shown");
    ASSERT_EQ(shown.size(), entries.size());
    for (const auto& record : shown) {
        EXPECT_GE(std::stoi(record[2]), 0) << "member " << record[1];
        EXPECT_GT(std::stoi(record[3]), 0) << "member " << record[1];
        EXPECT_EQ(record[3], record[4]) << "member " << record[1];
    }
    ASSERT_EQ(run.all("stray").size(), 1u);
    EXPECT_EQ(run.all("stray")[0][1], "0");

    // A click on an atom in 3D locks a column, marked in every drawn row that has a residue there.
    const auto picked = run.all("picked");
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_GE(std::stoi(picked[0][1]), 0);
    EXPECT_GT(std::stoi(picked[0][2]), 0);
}

std::vector<std::string> bundledZincFingers() {
    std::vector<std::string> files;
    for (const char* name : {"1ard", "1sp1", "1zaa1", "1znf", "2drp2"}) {
        files.push_back(test::testsPath("../examples/zinc_fingers/") + name + ".pdb");
    }
    return files;
}

// The bundled examples, rigid and bent; the pages embed exactly the PDB texts of the result files.
// The screenshot of the rigid page is the one the README shows (docs/html_report.png).
TEST(HtmlReportCli, PagesOfTheBundledExamplesShowTheirResults) {
    test::TempDir dir;
    std::vector<std::string> args{"-o", "P", "-d0", "-b1", "-f", "pdb,fasta,html"};
    for (const std::string& file : bundledZincFingers()) args.push_back(file);
    const test::RunResult result = test::runVorn(args, dir.path());
    ASSERT_EQ(result.status, 0) << result.out;
    if (!htmlReportAvailable()) {
        EXPECT_NE(result.out.find(" * This build of Vorn has no 3D viewer library"), std::string::npos) << result.out;
        EXPECT_FALSE(test::fileExists(dir.file("P.html")));
        GTEST_SKIP() << browserMissing();
    }
    EXPECT_EQ(result.out.find(" * "), std::string::npos) << result.out;
    for (const char* prefix : {"P", "P_bent"}) {
        const std::string page = test::readFile(dir.file(std::string(prefix) + ".html"));
        EXPECT_NE(page.find("\"pdb\":" + jsonString(test::readFile(dir.file(std::string(prefix) + ".pdb")))),
                  std::string::npos)
            << prefix;
        // Nothing the page names is fetched from elsewhere (the browser run checks requests too).
        EXPECT_EQ(page.find("<script src"), std::string::npos) << prefix;
        EXPECT_EQ(page.find("<link"), std::string::npos) << prefix;
    }
    const std::string missing = browserMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    for (const char* prefix : {"P", "P_bent"}) {
        SCOPED_TRACE(prefix);
        expectPageShowsTheResult(dir.file(prefix), std::string(VORN_ARTEFACTS) + "/html_report_" + prefix + ".png");
    }
}

// A page that cannot be created gets the warning of every result file, bent and rigid.
TEST(HtmlReportCli, UnwritablePageIsWarnedAbout) {
    if (!htmlReportAvailable()) GTEST_SKIP() << browserMissing();
    test::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("P.html").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("P_bent.html").c_str(), 0755), 0);
    std::vector<std::string> args{"-o", "P", "-d0", "-b1", "-f", "html"};
    for (const std::string& file : bundledZincFingers()) args.push_back(file);
    const test::RunResult result = test::runVorn(args, dir.path());
    const std::size_t bent = result.out.find(" * Can't open P_bent.html for writing.\n");
    const std::size_t rigid = result.out.find(" * Can't open P.html for writing.\n");
    EXPECT_NE(bent, std::string::npos) << result.out;
    EXPECT_NE(rigid, std::string::npos) << result.out;
    EXPECT_LT(bent, rigid);
}

// Names with blanks, quotes, markup, '&' and a Latin-1 byte reach the page as text only.
TEST(HtmlReportCli, OddNamesAreShownAsTheyAre) {
    const std::string missing = browserMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    test::TempDir dir;
    const std::vector<std::string> names{"a b", "x\"</script><b>&amp;", "it's", "caf\xe9", "<!--"};
    const auto sources = bundledZincFingers();
    std::vector<std::string> args{"-o", "P", "-d0", "-f", "fasta,html"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        args.push_back(dir.file(names[i] + ".pdb"));
        test::writeFile(args.back(), test::readFile(sources[i]));
    }
    const test::RunResult result = test::runVorn(args, dir.path());
    ASSERT_EQ(result.status, 0) << result.out;
    const std::string page = test::readFile(dir.file("P.html"));
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    expectPageShowsTheResult(dir.file("P"), std::string(VORN_ARTEFACTS) + "/html_report_odd_names.png");
}

}  // namespace
}  // namespace vorn
