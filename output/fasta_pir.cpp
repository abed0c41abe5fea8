// FASTA and PIR entries of gapped alignment rows.
#include "output/fasta_pir.hpp"

#include <algorithm>

namespace vorn {

namespace {

constexpr int SEQUENCE_LINE_COLUMNS = 60;
constexpr int PIR_GROUP_COLUMNS = 10;

// The pointer borrows from row.name, so it holds only while the row lives unchanged.
const char* entryName(const GappedRow& row) { return row.name.empty() ? "Unnamed" : row.name.c_str(); }

}  // namespace

int writeFasta(std::FILE* out, const GappedRows& rows) {
    if (!out) return 0;
    for (const GappedRow& row : rows.rows) {
        std::fprintf(out, ">%s\n", entryName(row));
        for (int start = 0; start < row.length(); start += SEQUENCE_LINE_COLUMNS) {
            // The last line takes what is left: 130 columns give lines of 60, 60 and 10.
            const int count = std::min(SEQUENCE_LINE_COLUMNS, row.length() - start);
            std::fwrite(row.text.data() + start, 1, count, out);
            std::fputc('\n', out);
        }
    }
    return 1;
}

int writePir(std::FILE* out, const GappedRows& rows) {
    if (!out) return 0;
    for (const GappedRow& row : rows.rows) {
        std::fprintf(out, ">P1;%s\n%s\n", entryName(row), entryName(row));
        // Each line starts with a blank and each group of 10 with another one.
        for (int i = 0; i < row.length(); ++i) {
            // The newline comes before a line, not after it, so a row of exactly 60 columns still
            // gets its asterisk on the same line. At i = 60 both this test and the next hold,
            // giving two blanks.
            if (i % SEQUENCE_LINE_COLUMNS == 0) std::fputs(i > 0 ? "\n " : " ", out);
            if (i % PIR_GROUP_COLUMNS == 0) std::fputc(' ', out);
            std::fputc(row.text[i], out);
        }
        std::fputs("*\n\n", out);
    }
    return 1;
}

}  // namespace vorn
