// The engine's progress on the error stream.
#include "app/progress_display.hpp"

namespace vorn {

namespace {

std::string passText(int pass) {
    return "Pass " + std::to_string(pass) + ", ";
}

}  // namespace

// With four threads and 3 of 12 merges finished this gives "4 threads [ 3/12]"; the padding keeps
// the width steady while the total stays the same.
std::string MergeProgressDisplay::counter() const {
    return counterHead_ + counterText(finished_, total_) + "]";
}

void MergeProgressDisplay::started(int mergeCount, int threadCount) {
    total_ = mergeCount;
    counterHead_ = threadCount == 1 ? "Single threaded [" : std::to_string(threadCount) + " threads [";
    progressUpdate(passLine_, passText(1), out_);
    progressUpdate(counterLine_, counter(), out_);
}

void MergeProgressDisplay::showStage(std::string_view text) {
    // Backing up over both fields rewrites the stage text; the counter is then shown again.
    passLine_.length += counterLine_.length;
    // The counter now counts as unshown, so its redraw appends after the new text. With "Pass 1, "
    // (8) and "Single threaded [ 3/12]" (23), the stage text backs up 31 columns and the counter
    // none.
    counterLine_.length = 0;
    progressUpdate(passLine_, text, out_);
    progressUpdate(counterLine_, counter(), out_);
}

void MergeProgressDisplay::passStarted(int pass) {
    showStage(passText(pass));
}

// The new total, count and heading must be set before showStage, which redraws the counter from
// them.
void MergeProgressDisplay::stageStarted(std::string_view text, int stepCount, int threadCount) {
    total_ = stepCount;
    finished_ = 0;
    counterHead_ = threadCount == 1 ? "Single threaded [" : std::to_string(threadCount) + " threads [";
    showStage(text);
}

// The cursor rests behind the counter, so rewriting that field alone leaves the stage text
// untouched.
void MergeProgressDisplay::stepsFinished(int steps) {
    finished_ += steps;
    progressUpdate(counterLine_, counter(), out_);
}

void MergeProgressDisplay::mergeFinished() {
    ++finished_;
    progressUpdate(counterLine_, counter(), out_);
}

}  // namespace vorn
