// Every requested result file of one alignment but the PDB file, named from one base name.
#include "output/output_set.hpp"

#include "output/fasta_pir.hpp"
#include "output/gapped_rows.hpp"
#include "output/html_report.hpp"
#include "output/msf.hpp"
#include "output/newick_tree.hpp"
#include "output/pymol_script.hpp"
#include "output/result_file.hpp"
#include "output/structure_files.hpp"
#include "output/text_report.hpp"
#include "output/viewer_scripts.hpp"

namespace vorn {

namespace {

enum class Writer { Rasmol, Spdbv, Report, Fasta, Msf, Pir, Html, Pymol, Newick };

struct OutputFormat {
    int bit;  // the format's bit in the run settings' format set
    const char* extension;
    Writer writer;
};

// The order in which the files are written.
constexpr OutputFormat OUTPUT_FORMATS[] = {
    {0x08, ".spt", Writer::Rasmol}, {0x40, ".spdbv", Writer::Spdbv}, {0x02, ".txt", Writer::Report},
    {0x04, ".fasta", Writer::Fasta}, {0x10, ".msf", Writer::Msf},    {0x20, ".pir", Writer::Pir},
    {0x10000, ".html", Writer::Html}, {0x20000, ".pml", Writer::Pymol}, {0x40000, ".nwk", Writer::Newick},
};

constexpr int PDB_BIT = 0x01;
constexpr int HTML_BIT = 0x10000;
constexpr int PYMOL_BIT = 0x20000;

// The base name without its directory: the PyMOL script lies beside the PDB file.
std::string fileNameOnly(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// FASTA and PIR take an open file and the rows; the set creates the file for them.
int writeSequenceFile(const std::string& fileName, const MultipleAlignment& alignment, Writer writer) {
    ResultFile file = createResultFile(fileName);
    if (!file) return 0;
    const GappedRows rows = buildGappedRows(alignment);
    const int written = writer == Writer::Fasta ? writeFasta(file.get(), rows) : writePir(file.get(), rows);
    return closeResultFile(file) ? written : 0;
}

// The page shows the members as the PDB result holds them: in input order.
int writePage(const std::string& fileName, const MultipleAlignment& alignment, int referenceIndex,
              const std::string* structureText) {
    if (structureText) return writeHtmlReport(fileName, alignment, referenceIndex, *structureText);
    std::vector<int> inputOrder;
    for (const AlignedStructure* member : alignment.members) inputOrder.push_back(member ? member->inputIndex : -1);
    return writeHtmlReport(fileName, alignment, referenceIndex, superimposedPdbText(inputOrder, alignment));
}

}  // namespace

bool htmlFormatUsable(int formats) { return !(formats & HTML_BIT) || htmlReportAvailable(); }

void warnAboutFormatNeeds(int formats, const LogTarget& log) {
    if (!htmlFormatUsable(formats)) {
        logWarning(log.toConsole, log.logFile,
                   "This build of Vorn has no 3D viewer library (it is fetched with npm when the program is "
                   "built), so no HTML report is written.");
    }
    if ((formats & PYMOL_BIT) && !(formats & PDB_BIT)) {
        logWarning(log.toConsole, log.logFile,
                   "The PyMOL script loads the PDB result, but pdb is not among the formats.");
    }
}

bool writeOutputSet(const MultipleAlignment& alignment, int formats, const LogTarget& log, int referenceIndex,
                    const std::string& baseName, const std::string* structureText) {
    bool allWritten = true;
    for (const OutputFormat& format : OUTPUT_FORMATS) {
        if (!(formats & format.bit)) continue;
        // Without the viewer library the page is left out; warnAboutFormatNeeds has said so.
        if (format.writer == Writer::Html && !htmlFormatUsable(formats)) continue;
        const std::string fileName = baseName + format.extension;
        int written = 0;
        switch (format.writer) {
            case Writer::Rasmol: written = writeRasmolScript(fileName, alignment); break;
            case Writer::Spdbv: written = writeSpdbvScript(fileName, alignment); break;
            case Writer::Report: written = writeReport(fileName, alignment, referenceIndex); break;
            case Writer::Msf: written = writeMsf(fileName, alignment); break;
            case Writer::Html: written = writePage(fileName, alignment, referenceIndex, structureText); break;
            case Writer::Pymol: written = writePymolScript(fileName, fileNameOnly(baseName) + ".pdb", alignment); break;
            case Writer::Newick: written = writeNewickTree(fileName, alignment); break;
            case Writer::Fasta:
            case Writer::Pir: written = writeSequenceFile(fileName, alignment, format.writer); break;
        }
        if (!written) {
            logWarning(log, "Can't open %s for writing.", fileName.c_str());
            allWritten = false;
        }
    }
    return allWritten;
}

}  // namespace vorn
