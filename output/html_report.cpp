// The HTML report: static HTML for the figures and the page's frame, and one JSON element with the
// data the page's script draws from (members, rows, residues, tree, PDB and FASTA texts).
#include "output/html_report.hpp"

#include <cstdio>
#include <cstring>

#include "output/fasta_pir.hpp"
#include "output/gapped_rows.hpp"
#include "output/report_assets.hpp"
#include "output/result_file.hpp"
#include "output/text_encoding.hpp"
#include "output/text_report.hpp"
#include "output/viewer_scripts.hpp"
#include "pdb/structure.hpp"

namespace vorn {

namespace {

// Record names fill six columns, hence the two blanks after ATOM. A line shorter than six
// characters gives a shorter substr, which equals neither name, so it counts as some other record.
bool isCoordinateLine(std::string_view line) {
    return line.substr(0, 6) == "ATOM  " || line.substr(0, 6) == "HETATM";
}

// Columns 13 to 16 hold the atom name. The leading blank matters: " CA " is a C-alpha, while
// calcium is written "CA  ". The size test comes first because substr throws when its start lies
// beyond the end of the line.
bool isAlphaCarbonLine(std::string_view line) { return line.size() >= 16 && line.substr(12, 4) == " CA "; }

// The PDB text with C-alpha atoms only; other records stay, but MASTER, whose counts no longer hold.
std::string alphaCarbonText(const std::string& text) {
    std::string out;
    for (std::size_t start = 0; start < text.size();) {
        // The end is taken one past the line feed, so each kept line is copied with its own line
        // ending. A last line without a line feed runs to the end of the text, and start still
        // advances, which ends the loop.
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + start, end - start);
        const bool keep = isCoordinateLine(line) ? isAlphaCarbonLine(line) : line.substr(0, 6) != "MASTER";
        if (keep) out.append(line);
        start = end;
    }
    return out;
}

// The atoms the PDB writer writes for the chain, as runs of one residue: index, count, index, ...
std::string atomRuns(const PdbChain& chain, bool alphaCarbonsOnly, int& atoms) {
    std::string runs;
    // Atoms with residue indices 0, 0, 0, 1, 1 give "0,3,1,2". Only neighbouring atoms are merged:
    // a residue whose atoms are interrupted by those of another residue gets two runs, which keeps
    // the runs in atom order.
    int current = -1, count = 0;
    const auto flush = [&] {
        // Nothing is open before the first kept atom, so the first flush adds nothing, and a chain
        // without kept atoms returns an empty string.
        if (count == 0) return;
        runs += (runs.empty() ? "" : ",") + std::to_string(current) + "," + std::to_string(count);
    };
    for (const PdbAtom& atom : chain.atoms) {
        // A skipped atom neither counts nor closes the open run, so atoms of one residue on both
        // sides of it still form one run.
        if (atom.residueIndex < 0 || atom.residueIndex >= chain.residueCount()) continue;
        if (alphaCarbonsOnly && std::strcmp(atom.name, " CA ") != 0) continue;
        // Adds to the caller's counter without resetting it; the caller must start it at 0 for
        // each chain.
        ++atoms;
        if (atom.residueIndex == current) {
            ++count;
            continue;
        }
        flush();
        current = atom.residueIndex;
        count = 1;
    }
    // The loop closes a run only when the next one starts, so the last run is written here.
    flush();
    return runs;
}

// The sum is capped at one above the limit, 60001, so the conversion to int cannot overflow. The
// result serves to test against the limit, not as an exact count.
int totalAtoms(const MultipleAlignment& alignment) {
    long total = 0;
    for (const AlignedStructure* member : alignment.members) {
        if (member && member->chain) total += member->chain->atomCount();
    }
    return total > HTML_TRACE_ATOM_LIMIT ? HTML_TRACE_ATOM_LIMIT + 1 : static_cast<int>(total);
}

// A leaf is the member's index in member order (-1 when no member has that input index); a merge
// is [first, second].
void appendTree(std::string& out, const MultipleAlignment& alignment, int nodeIndex, int depth) {
    const std::vector<GuideTreeNode>& nodes = alignment.guideTree.nodes;
    // A path through a proper tree of n nodes never gets deeper than n - 1, so a greater depth
    // means the child links loop. Writing -1 for such a node or a bad index keeps the JSON well
    // formed.
    if (nodeIndex < 0 || nodeIndex >= static_cast<int>(nodes.size()) || depth > static_cast<int>(nodes.size())) {
        out += "-1";
        return;
    }
    const GuideTreeNode& node = nodes[nodeIndex];
    if (node.structureIndex >= 0) {
        int leaf = -1;
        for (int m = 0; m < alignment.memberCount(); ++m) {
            // The search runs on after a match, so with duplicate input indices the last member
            // wins.
            if (alignment.members[m] && alignment.members[m]->inputIndex == node.structureIndex) leaf = m;
        }
        out += std::to_string(leaf);
        return;
    }
    // Three members where the first two merge first come out as [[0,1],2].
    out += '[';
    appendTree(out, alignment, node.firstChild, depth + 1);
    out += ',';
    appendTree(out, alignment, node.secondChild, depth + 1);
    out += ']';
}

// writeFasta needs a FILE, so the text takes a detour through a temporary file, which disappears
// when closed. If none can be created the text is empty and the page is still made.
std::string fastaText(const GappedRows& rows) {
    std::string text;
    std::FILE* file = std::tmpfile();
    if (!file) return text;
    writeFasta(file, rows);
    // Besides going back to the start, this is the repositioning C requires between writing and
    // reading the same stream.
    std::rewind(file);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    return text;
}

std::string colourHex(const MemberColour& colour) {
    // Room for '#', six digits and the terminating zero. The masks below keep each component to
    // two digits: 255, 128, 0 gives #ff8000.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", colour.red & 0xFF, colour.green & 0xFF, colour.blue & 0xFF);
    return hex;
}

// As the text report prints them; the largest double has 309 digits before the point.
std::string threeDecimals(double value) {
    char text[400];
    std::snprintf(text, sizeof text, "%0.3lf", value);
    return text;
}

// Small values switch to exponent form because four fixed decimals would lose them: 0.05 prints as
// 0.0500, but 0.00001234 as 1.2340e-05 rather than 0.0000.
std::string pValueText(double value) {
    char text[400];
    if (value >= 0.01) {
        std::snprintf(text, sizeof text, "%0.4lf", value);
    } else {
        std::snprintf(text, sizeof text, "%0.4e", value);
    }
    return text;
}

// Only the value passes through htmlText; label and id go in as they are and must be plain
// literals.
std::string figureRow(const char* label, const std::string& value, const char* id) {
    return std::string("<tr><th>") + label + "</th><td id=\"" + id + "\">" + htmlText(value) + "</td></tr>\n";
}

std::string figuresTable(const MultipleAlignment& alignment, int referenceIndex) {
    std::string html = "<table class=\"figures\">\n";
    html += figureRow("Core residues", std::to_string(reportCoreSize(alignment)), "figure-core");
    html += figureRow("Core RMSD", threeDecimals(alignment.coreRmsd) + " \xC5", "figure-rmsd");
    html += figureRow("Raw score", threeDecimals(alignment.score), "figure-score");
    // The row exists only for a pair of members, and a negative P-value leaves it out.
    if (alignment.memberCount() == 2 && alignment.pValue >= 0) {
        html += figureRow("P-value", pValueText(alignment.pValue),
                          "figure-pvalue");
    }
    // An index out of range, or a member without a chain, leaves the reference row in place with
    // an empty value.
    const AlignedStructure* reference = referenceIndex >= 0 && referenceIndex < alignment.memberCount()
                                            ? alignment.members[referenceIndex]
                                            : nullptr;
    html += figureRow("Reference structure", reference && reference->chain ? reference->chain->displayName : "",
                      "figure-reference");
    return html + "</table>\n";
}

}  // namespace

bool htmlReportAvailable() { return !viewerLibraryScript().empty(); }

std::string htmlReportPage(const MultipleAlignment& alignment, int referenceIndex, const std::string& title,
                           const std::string& structureText, std::string_view library, std::string_view licence) {
    // Decided once, because the runs, the PDB text, the download name and the headings must all
    // agree on it. Exactly 60000 atoms still give the full page; 60001 give the trace.
    const bool trace = totalAtoms(alignment) > HTML_TRACE_ATOM_LIMIT;
    const GappedRows rows = buildGappedRows(alignment);
    const std::vector<ColouredMember> coloured = colouredMembers(alignment);

    std::string data = "{\"title\":" + jsonString(title);
    data += ",\"pdbName\":" + jsonString(title + (trace ? "_ca.pdb" : ".pdb"));
    data += ",\"fastaName\":" + jsonString(title + ".fasta");
    data += std::string(",\"trace\":") + (trace ? "true" : "false");
    data += ",\"members\":[";
    // A member without a chain still gets an object, so positions in this array match the leaf
    // numbers appendTree writes.
    for (int m = 0; m < rows.count(); ++m) {
        const AlignedStructure* member = m < alignment.memberCount() ? alignment.members[m] : nullptr;
        const PdbChain* chain = member ? member->chain : nullptr;
        int atoms = 0;
        const std::string runs = chain ? atomRuns(*chain, trace, atoms) : std::string();
        data += m == 0 ? "\n{" : ",\n{";
        data += "\"name\":" + jsonString(chain ? chain->displayName : std::string());
        data += ",\"chain\":" + jsonString(chain ? std::string(1, chain->chainId) : std::string(" "));
        data += ",\"colour\":" + jsonString(colourHex(MEMBER_COLOURS[m % MEMBER_COLOUR_COUNT]));
        data += ",\"row\":" + jsonString(rows.rows[m].text);
        data += ",\"residues\":[";
        if (chain) {
            for (int r = 0; r < chain->residueCount(); ++r) {
                const PdbResidue& residue = chain->residues[r];
                std::string label = std::to_string(residue.number);
                // Residue 52 with insertion code A becomes "52A", which is why the labels are
                // strings; a blank or zero code adds nothing.
                if (residue.insertionCode != ' ' && residue.insertionCode != '\0') label += residue.insertionCode;
                data += (r == 0 ? "" : ",") + jsonString(label);
            }
        }
        data += "],\"atoms\":" + std::to_string(atoms) + ",\"runs\":[" + runs + "]";
        // The spans the viewer scripts colour, as residue index pairs.
        data += ",\"aligned\":[";
        if (m < static_cast<int>(coloured.size())) {
            bool first = true;
            for (const ResidueSpan& span : coloured[m].spans) {
                data += (first ? "" : ",") + std::to_string(span.first) + "," + std::to_string(span.last);
                first = false;
            }
        }
        data += "]}";
    }
    data += "],\n\"tree\":";
    appendTree(data, alignment, alignment.guideTree.root, 0);
    data += ",\n\"fasta\":" + jsonString(fastaText(rows));
    // Must be reduced under the same condition as the runs above, which count the atoms of this
    // text.
    data += ",\n\"pdb\":" + jsonString(trace ? alphaCarbonText(structureText) : structureText);
    data += "}";

    std::string page;
    // An estimate that spares repeated regrowth while the large parts are appended; the string
    // still grows if the rest needs more.
    page.reserve(library.size() + data.size() + 16384);
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page += "<title>Vorn alignment " + htmlText(title) + "</title>\n<style>\n";
    page.append(reportPageStyle());
    page += "</style>\n</head>\n<body>\n<header>\n<h1>Vorn alignment <span id=\"title\">" + htmlText(title) +
            "</span></h1>\n";
    page += "<div class=\"downloads\"><button type=\"button\" id=\"download-pdb\">";
    page += trace ? "Download C-alpha PDB" : "Download superimposed PDB";
    page += "</button> <button type=\"button\" id=\"download-fasta\">Download FASTA alignment</button></div>\n";
    page += "</header>\n<main>\n<section id=\"summary\">\n<h2>Result</h2>\n" + figuresTable(alignment, referenceIndex);
    page += "<ul id=\"legend\"></ul>\n</section>\n";
    page += "<section id=\"structure\">\n<h2>Superposition";
    page += trace ? " <small>(C-alpha trace)</small>" : "";
    page += "</h2>\n<div id=\"viewer\"></div>\n<p class=\"hint\">Full colour: residues of core columns. Hover or "
            "click a residue here or in the alignment.</p>\n</section>\n";
    page += "<section id=\"tree\">\n<h2>Guide tree</h2>\n<svg id=\"tree-drawing\" role=\"img\" "
            "aria-label=\"guide tree\"></svg>\n</section>\n";
    page += "<section id=\"alignment\">\n<h2>Alignment</h2>\n<p class=\"key\"><span class=\"core\">core</span> "
            "<span class=\"partial\">partial</span> <span class=\"single\">unaligned</span> <span "
            "class=\"gap\">-</span> gap <span id=\"selection\"></span></p>\n<div id=\"alignment-blocks\"></div>\n"
            "</section>\n";
    page += "<details id=\"licence\"><summary>Licence of the 3D viewer library (3Dmol.js)</summary><pre>" +
            htmlText(licence) + "</pre></details>\n";
    // The JSON type keeps the browser from executing the element. Entities are not decoded inside
    // a script element, so data goes in without htmlText. The order counts: inline scripts run as
    // they are parsed, so the data and the library must precede the page's own script.
    page += "</main>\n<script type=\"application/json\" id=\"vorn-data\">" + data + "</script>\n<script>\n";
    page.append(library);
    page += "\n</script>\n<script>\n";
    page.append(reportPageScript());
    page += "\n</script>\n</body>\n</html>\n";
    return page;
}

int writeHtmlReport(const std::string& fileName, const MultipleAlignment& alignment, int referenceIndex,
                    const std::string& structureText) {
    // Tested before the file is created, so a build without the library leaves no empty file
    // behind.
    if (!htmlReportAvailable()) return 0;
    ResultFile file = createResultFile(fileName);
    if (!file) return 0;
    const std::size_t slash = fileName.find_last_of('/');
    std::string title = fileName.substr(slash == std::string::npos ? 0 : slash + 1);
    // "out/run1.html" gives the title "run1". A file named just ".html" keeps its name, since the
    // title would otherwise be empty; other endings also stay.
    if (title.size() > 5 && title.compare(title.size() - 5, 5, ".html") == 0) title.erase(title.size() - 5);
    const std::string page =
        htmlReportPage(alignment, referenceIndex, title, structureText, viewerLibraryScript(), viewerLibraryLicence());
    std::fwrite(page.data(), 1, page.size(), file.get());
    return closeResultFile(file) ? 1 : 0;
}

}  // namespace vorn
