// Chain selection: "file[:chain list]" with models, chain identifiers and residue ranges, e.g.
// 1abc.pdb:A(10-120)B(5A-40),C:2, and identifiers of several characters in braces (1abc.cif:{AAAA}).
// Every problem is a warning and only skips what it concerns.
#include "app/chain_selection.hpp"

#include <algorithm>
#include <climits>
#include <optional>
#include <string_view>

#include "pdb/file_location.hpp"

namespace vorn {

namespace {

constexpr char NO_CODE = ' ';

bool isBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

std::size_t skipBlanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isBlankOrTab(text[pos])) ++pos;
    return pos;
}

// A decimal integer at `pos`: leading blanks or tabs, an optional sign, at least one digit.
// A number outside the int range counts as no number at all. Returns the position after it.
std::optional<std::size_t> readDecimal(std::string_view text, std::size_t pos, int& value) {
    pos = skipBlanks(text, pos);
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const std::size_t firstDigit = pos;
    // Magnitudes are kept below this bound, so the sum never overflows however many digits follow.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : static_cast<long long>(INT_MAX);
    long long magnitude = 0;
    bool outOfRange = false;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (!outOfRange) {
            magnitude = magnitude * 10 + (text[pos] - '0');
            if (magnitude > limit) outOfRange = true;
        }
        ++pos;
    }
    if (pos == firstDigit || outOfRange) return std::nullopt;
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return pos;
}

struct ResidueRange {
    int start = 0;
    int end = 0;
    char startCode = NO_CODE;  // blank when the range names none
    char endCode = NO_CODE;
    bool hasStartCode = false;
    bool hasEndCode = false;
};

// The text between the brackets: start [code] '-' end [code], blanks or tabs around the codes.
std::optional<ResidueRange> readRange(std::string_view inner) {
    ResidueRange range;
    std::optional<std::size_t> pos = readDecimal(inner, 0, range.start);
    if (!pos) return std::nullopt;
    std::size_t p = skipBlanks(inner, *pos);
    if (p < inner.size() && inner[p] != '-') {
        range.startCode = inner[p];
        range.hasStartCode = true;
        p = skipBlanks(inner, p + 1);
    }
    if (p >= inner.size() || inner[p] != '-') return std::nullopt;
    pos = readDecimal(inner, p + 1, range.end);
    if (!pos) return std::nullopt;
    p = skipBlanks(inner, *pos);
    if (p < inner.size()) {
        range.endCode = inner[p];
        range.hasEndCode = true;
        p = skipBlanks(inner, p + 1);
    }
    if (p != inner.size()) return std::nullopt;
    return range;
}

PdbChain* findChain(PdbModel& model, char chainId) {
    for (auto& chain : model.chains) {
        if (chain && chain->chainId == chainId) return chain.get();
    }
    return nullptr;
}

// The chain an identifier in braces names: the one whose long identifier it is, or, for one
// character, the chain with that identifier and no long one.
PdbChain* findChain(PdbModel& model, std::string_view longId) {
    for (auto& chain : model.chains) {
        if (!chain) continue;
        if (chain->longChainId == longId) return chain.get();
        if (longId.size() == 1 && chain->longChainId.empty() && chain->chainId == longId[0]) return chain.get();
    }
    return nullptr;
}

PdbModel* findModel(PdbFile& file, int number) {
    for (auto& model : file.models) {
        if (model->number == number) return model.get();
    }
    return nullptr;
}

std::string codeText(bool present, char code) {
    return present ? std::string(1, code) : std::string();
}

// How a chain taken whole is announced: not at all, as loaded, or as loaded with the model the
// chain list named, in the wording of a model's every chain (x.pdb::2) or of a named chain (x.pdb:A:2).
enum class Announcement { None, Loaded, LoadedModel, LoadedNamedChainOfModel };

// One argument's selection: the file, where the chains go and how they are reported.
class Selection {
public:
    Selection(const FileArgument& argument, PdbFile& file, const RunSettings& settings,
              std::vector<std::unique_ptr<PdbChain>>& chains, const LogTarget& log)
        : argument_(argument), list_(argument.chainList), file_(file), settings_(settings), chains_(chains),
          log_(log) {}

    void takeWholeFile();
    void readChainList();

private:
    // Announces the chain, renumbers it when asked and appends it to the job's chains.
    void take(std::unique_ptr<PdbChain> chain, Announcement announcement, int modelNumber);
    void readChainPart(std::size_t start, std::size_t end, PdbModel& model, bool modelGiven);
    void takeAllChains(PdbModel& model, bool modelGiven);
    // Reads the range whose '(' stands at `open`; returns where reading goes on. `longId` is the
    // identifier in braces that starts at idPos, empty for a one-character identifier.
    std::size_t takeRange(std::size_t idPos, std::string_view longId, std::size_t open, std::size_t end,
                          PdbModel& model, bool modelGiven);
    const PdbChain* findNamedChain(PdbModel& model, std::size_t idPos, std::string_view longId);

    const char* fileName() const { return argument_.fileName.c_str(); }

    const FileArgument& argument_;
    const std::string& list_;
    PdbFile& file_;
    const RunSettings& settings_;
    std::vector<std::unique_ptr<PdbChain>>& chains_;
    const LogTarget& log_;
};

void Selection::take(std::unique_ptr<PdbChain> chain, Announcement announcement, int modelNumber) {
    const char* name = chain->displayName.c_str();
    switch (announcement) {
        case Announcement::None:
            break;
        case Announcement::Loaded:
            logInfo(log_, "Chain %s loaded.", name);
            break;
        case Announcement::LoadedModel:
            logInfo(log_, "Chain %s loaded, model %i.", name, modelNumber);
            break;
        case Announcement::LoadedNamedChainOfModel:
            logInfo(log_, "Chain %s loaded (Model %i).", name, modelNumber);
            break;
    }
    if (settings_.renumberResidues == 1) renumberChain(*chain);
    chains_.push_back(std::move(chain));
}

void Selection::takeWholeFile() {
    PdbModel& model = *file_.models.front();
    const Announcement announcement = settings_.announceChains == 1 ? Announcement::Loaded : Announcement::None;
    bool tookAny = false;
    for (auto& chain : model.chains) {
        if (chain->chainId == ' ') continue;
        take(std::move(chain), announcement, model.number);
        tookAny = true;
    }
    if (tookAny) return;
    if (model.chainCount() == 1) {
        take(std::move(model.chains.front()), announcement, model.number);
        return;
    }
    logWarning(log_, "Couldn't find chains in %s.", fileName());
}

void Selection::readChainList() {
    const std::size_t size = list_.size();
    std::size_t pos = 0;
    while (pos < size) {
        const std::size_t colon = list_.find(':', pos);
        const std::size_t comma = list_.find(',', pos);
        PdbModel* model = file_.models.front().get();
        bool modelGiven = false;
        std::size_t itemEnd = size;
        std::size_t next = size;
        if (comma != std::string::npos && (colon == std::string::npos || comma < colon)) {
            itemEnd = comma;
            next = comma + 1;
        } else if (colon != std::string::npos) {
            itemEnd = colon;
            if (colon + 1 == size) {
                next = size;
            } else if (list_[colon + 1] == ',') {
                next = colon + 2;
            } else {
                int number = 0;
                const std::optional<std::size_t> after = readDecimal(list_, colon + 1, number);
                if (!after || number < 0) {
                    logWarning(log_, "Invalid model specified %s:%s.", fileName(),
                               list_.c_str() + pos);
                    return;
                }
                next = *after;
                if (next < size && list_[next] == ',') ++next;
                model = findModel(file_, number);
                modelGiven = true;
                if (!model) {
                    logWarning(log_, "Model %i doesn't exist in %s.", number, fileName());
                    pos = next;
                    continue;
                }
            }
        }
        readChainPart(pos, itemEnd, *model, modelGiven);
        pos = next;
    }
}

void Selection::takeAllChains(PdbModel& model, bool modelGiven) {
    const bool skipBlankIds = model.chainCount() > 1;
    for (const auto& chain : model.chains) {
        if (skipBlankIds && chain->chainId == ' ') continue;
        take(pdbCopyChain(*chain), modelGiven ? Announcement::LoadedModel : Announcement::Loaded, model.number);
    }
}

void Selection::readChainPart(std::size_t start, std::size_t end, PdbModel& model, bool modelGiven) {
    if (start == end) {
        takeAllChains(model, modelGiven);
        return;
    }
    std::size_t i = start;
    while (i < end) {
        // An identifier of several characters stands in braces; a '{' without its '}' in the item,
        // or with nothing between them, is an identifier of one character as before.
        std::string_view longId;
        std::size_t idEnd = i + 1;
        if (list_[i] == '{') {
            const std::size_t close = list_.find('}', i + 1);
            if (close != std::string::npos && close < end && close > i + 1) {
                longId = std::string_view(list_).substr(i + 1, close - i - 1);
                idEnd = close + 1;
            }
        }
        if (idEnd < end && list_[idEnd] == '(') {
            i = takeRange(i, longId, idEnd, end, model, modelGiven);
            continue;
        }
        const PdbChain* found = findNamedChain(model, i, longId);
        i = idEnd;
        if (found) {
            take(pdbCopyChain(*found), modelGiven ? Announcement::LoadedNamedChainOfModel : Announcement::Loaded,
                 model.number);
        }
    }
}

const PdbChain* Selection::findNamedChain(PdbModel& model, std::size_t idPos, std::string_view longId) {
    const PdbChain* found = longId.empty() ? findChain(model, list_[idPos]) : findChain(model, longId);
    if (found) return found;
    if (longId.empty()) {
        logWarning(log_, "Couldn't find chain %c of %s.", list_[idPos], fileName());
    } else {
        const std::string id(longId);
        logWarning(log_, "Couldn't find chain %s of %s.", id.c_str(), fileName());
    }
    return nullptr;
}

std::size_t Selection::takeRange(std::size_t idPos, std::string_view longId, std::size_t open, std::size_t end,
                                 PdbModel& model, bool modelGiven) {
    // The bracket closes within the item: a ',' or ':' has already ended it.
    std::size_t close = list_.find(')', open + 1);
    if (close == std::string::npos || close >= end) {
        logWarning(log_, "Invalid range in %s:%s.", fileName(), list_.c_str() + idPos);
        return end;
    }
    const std::size_t next = close + 1;
    const std::optional<ResidueRange> range =
        readRange(std::string_view(list_).substr(open + 1, close - open - 1));
    if (!range) {
        logWarning(log_, "Invalid range in %s:%s.", fileName(), list_.c_str() + idPos);
        return next;
    }
    const PdbChain* found = findNamedChain(model, idPos, longId);
    if (!found) return next;
    std::unique_ptr<PdbChain> copy = pdbCopyChain(*found);
    if (settings_.renumberResidues == 1) renumberChain(*copy);

    const std::string startCode = codeText(range->hasStartCode, range->startCode);
    const std::string endCode = codeText(range->hasEndCode, range->endCode);
    int first = -1;
    int last = -1;
    const bool haveFirst = pdbFindResidue(*copy, range->start, range->startCode, first);
    const bool haveLast = pdbFindResidue(*copy, range->end, range->endCode, last);
    if (!haveFirst || !haveLast || range->end < range->start || last < first) {
        logWarning(log_, "Invalid range in %s (%i%s-%i%s).", copy->displayName.c_str(),
                   range->start, startCode.c_str(), range->end, endCode.c_str());
        return next;
    }
    cutChain(*copy, first, last);
    if (modelGiven) {
        logInfo(log_, "Chain %s, residues %i%s-%i%s, model %i loaded.", copy->displayName.c_str(),
                range->start, startCode.c_str(), range->end, endCode.c_str(), model.number);
    } else {
        logInfo(log_, "Chain %s, residues %i%s-%i%s loaded.", copy->displayName.c_str(),
                range->start, startCode.c_str(), range->end, endCode.c_str());
    }
    // Already renumbered above, before the range was looked up.
    chains_.push_back(std::move(copy));
    return next;
}

}  // namespace

FileArgument splitFileArgument(const std::string& argument) {
    FileArgument split;
    std::size_t cut = argument.find(':');
    if (cut == 1) cut = argument.find(':', 2);
    if (cut == std::string::npos) {
        split.fileName = argument;
    } else {
        split.fileName = argument.substr(0, cut);
        split.chainList = argument.substr(cut + 1);
    }
    return split;
}

void renumberChain(PdbChain& chain) {
    int number = 1;
    for (PdbResidue& residue : chain.residues) {
        residue.number = number++;
        residue.insertionCode = ' ';
    }
}

void cutChain(PdbChain& chain, int first, int last) {
    const int keptResidues = last - first + 1;
    int droppedAhead = 0;
    std::vector<PdbAtom> kept;
    for (const PdbAtom& atom : chain.atoms) {
        if (atom.residueIndex < first) ++droppedAhead;
        if (atom.residueIndex < first || atom.residueIndex > last) continue;
        kept.push_back(atom);
        kept.back().residueIndex -= first;
    }
    chain.atoms = std::move(kept);

    std::vector<PdbResidue> residues(chain.residues.begin() + first, chain.residues.begin() + last + 1);
    for (PdbResidue& residue : residues) {
        if (residue.firstAtom != -1) residue.firstAtom -= droppedAhead;
        if (residue.lastAtom != -1) residue.lastAtom -= droppedAhead;
    }
    chain.residues = std::move(residues);

    // The codes run parallel to the residues; the clipping only guards a chain that broke that rule.
    std::vector<ResidueCode>& codes = chain.sequence.codes;
    const std::size_t from = std::min(codes.size(), static_cast<std::size_t>(first));
    const std::size_t to = std::min(codes.size(), static_cast<std::size_t>(last) + 1);
    std::vector<ResidueCode> keptCodes(codes.begin() + static_cast<std::ptrdiff_t>(from),
                                       codes.begin() + static_cast<std::ptrdiff_t>(to));
    keptCodes.resize(static_cast<std::size_t>(keptResidues), 20);
    codes = std::move(keptCodes);
}

void selectChains(const FileArgument& argument, std::unique_ptr<PdbFile> file, const RunSettings& settings,
                  std::vector<std::unique_ptr<PdbChain>>& chains, const LogTarget& log) {
    if (!file || file->models.empty()) {
        logWarning(log, "Error reading %s, skipping.", argument.fileName.c_str());
        return;
    }
    Selection selection(argument, *file, settings, chains, log);
    if (argument.chainList.empty()) {
        selection.takeWholeFile();
    } else {
        selection.readChainList();
    }
    // The file, and whatever was not taken from it, goes here.
}

void applyChainList(const std::string& argument, const RunSettings& settings,
                    std::vector<std::unique_ptr<PdbChain>>& chains, const LogTarget& log) {
    const FileArgument split = splitFileArgument(argument);
    selectChains(split, pdbLoad(split.fileName, settings.readSeqres), settings, chains, log);
}

}  // namespace vorn
