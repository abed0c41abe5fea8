// MSF output: unique names of at most 12 characters, GCG checksums and blocks of 50 columns.
#include "output/msf.hpp"

#include <algorithm>
#include <cstdio>

#include "base/console_log.hpp"
#include "output/gapped_rows.hpp"
#include "output/result_file.hpp"
#include "pdb/structure.hpp"

namespace vorn {

namespace {

constexpr int MSF_FIELD = 13;
// A name longer than this is cut to it. Twelve, not thirteen: sequence lines print the name in a
// 13-character field directly followed by the residues, so a blank must always end the field.
constexpr int MSF_NAME_LENGTH = 12;
constexpr int MSF_BLOCK_COLUMNS = 50;
constexpr int MSF_GROUP_COLUMNS = 10;

}  // namespace

std::string msfDate(const std::tm& localTime) {
    static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int month = std::clamp(localTime.tm_mon, 0, 11);
    const int year = ((localTime.tm_year % 100) + 100) % 100;
    char text[64];
    // %d-%b-%y %X, where the "C" locale's %X is %H:%M:%S
    std::snprintf(text, sizeof text, "%02d-%s-%02d %02d:%02d:%02d", localTime.tm_mday, months[month], year,
                  localTime.tm_hour, localTime.tm_min, localTime.tm_sec);
    return text;
}

int msfChecksum(const std::string& row) {
    long long sum = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(row[i]);
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        sum += static_cast<long long>(i % 57 + 1) * c;
    }
    return static_cast<int>(sum % 10000);
}

std::vector<std::string> msfNames(const MultipleAlignment& alignment) {
    const int count = alignment.memberCount();
    std::vector<std::string> displayNames(count);
    std::vector<char> chainIds(count, ' ');
    std::vector<std::string> names(count);
    for (int m = 0; m < count; ++m) {
        const AlignedStructure* member = alignment.members[m];
        if (member && member->chain) {
            displayNames[m] = member->chain->displayName;
            chainIds[m] = member->chain->chainId;
        }
        names[m] = displayNames[m].substr(0, MSF_NAME_LENGTH);
    }

    std::vector<char> nameMark(count, 0), chainMark(count, 0);
    std::vector<int> collisions(count, 0);
    // From the last member to the first, so each member is compared with earlier names that are
    // still unchanged: among equal names and chains the first gets the count 0, the next 1, ...
    for (int m = count - 1; m >= 0; --m) {
        for (int k = m - 1; k >= 0; --k) {
            if (names[k] != names[m]) continue;
            nameMark[m] = nameMark[k] = 1;
            if (chainIds[k] == chainIds[m]) {
                chainMark[m] = chainMark[k] = 1;
                ++collisions[m];
            }
        }
        if (!nameMark[m] && !chainMark[m]) continue;

        std::size_t cut = displayNames[m].find(':');
        if (cut == std::string::npos) cut = displayNames[m].find(' ');
        int p = cut == std::string::npos ? MSF_FIELD : static_cast<int>(cut);
        char suffix[16];
        if (chainMark[m]) {
            const int shown = collisions[m] % 100000;
            // ":c" and the count fit within 12 characters: two digits after position 8, one
            // position less for each further digit.
            p = std::min(p, 8) - (decimalDigits(shown) > 2 ? decimalDigits(shown) - 2 : 0);
            if (chainIds[m] == ' ') {
                // A blank inside a name would split it in two for every reader.
                std::snprintf(suffix, sizeof suffix, ":%i", shown);
            } else {
                std::snprintf(suffix, sizeof suffix, ":%c%i", chainIds[m], shown);
            }
        } else {
            p = std::min(p, 10);
            if (chainIds[m] == ' ') {
                std::snprintf(suffix, sizeof suffix, ":");
            } else {
                std::snprintf(suffix, sizeof suffix, ":%c", chainIds[m]);
            }
        }
        // The suffix follows the name itself, never the padding after a short name.
        p = std::min(p, static_cast<int>(names[m].size()));
        names[m] = names[m].substr(0, p) + suffix;
    }
    return names;
}

int writeMsf(const std::string& fileName, const MultipleAlignment& alignment) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return writeMsf(fileName, alignment, local);
}

int writeMsf(const std::string& fileName, const MultipleAlignment& alignment, const std::tm& localTime) {
    ResultFile file = createResultFile(fileName);
    if (!file) return 0;
    std::FILE* out = file.get();

    const GappedRows rows = buildGappedRows(alignment);
    const int length = rows.length();
    const std::string stem = fileName.substr(0, fileName.rfind('.'));
    const std::string date = msfDate(localTime);
    std::fprintf(out, "MSF of: %s from:    1 to: %4i\n", stem.c_str(), length);
    std::fprintf(out, "%s MSF: %4i  Type: P %s  Check: 9999  ..\n\n", fileName.c_str(), length, date.c_str());

    const std::vector<std::string> names = msfNames(alignment);
    for (int m = 0; m < rows.count(); ++m) {
        std::fprintf(out, "Name:  %-13s  Len:  %4i  Check:  %4i  Weight:  1.00\n", names[m].c_str(), length,
                     msfChecksum(rows.rows[m].text));
    }
    std::fputs("\n//\n\n", out);

    for (int start = 0; start < length; start += MSF_BLOCK_COLUMNS) {
        const int end = std::min(start + MSF_BLOCK_COLUMNS, length);
        for (int m = 0; m < rows.count(); ++m) {
            std::fprintf(out, "%-13s", names[m].c_str());
            const std::string& text = rows.rows[m].text;
            for (int i = start; i < end; ++i) {
                std::fputc(text[i] == '-' ? '.' : text[i], out);
                const int inLine = i - start + 1;
                if (inLine % MSF_GROUP_COLUMNS == 0 && inLine < MSF_BLOCK_COLUMNS) std::fputc(' ', out);
            }
            std::fputc('\n', out);
        }
        std::fputc('\n', out);
    }
    return closeResultFile(file) ? 1 : 0;
}

}  // namespace vorn
