// The engine's progress on the error stream: "Pass n, " (or the guide-tree schedule's stage text)
// and the counter side by side, each rewritten in place.
#pragma once

#include <cstdio>
#include <string>

#include "align/merge_progress.hpp"
#include "base/console_log.hpp"

namespace vorn {

class MergeProgressDisplay : public MergeProgress {
public:
    explicit MergeProgressDisplay(std::FILE* out = stderr) : out_(out) {}

    void started(int mergeCount, int threadCount) override;
    void passStarted(int pass) override;
    void mergeFinished() override;
    void stageStarted(std::string_view text, int stepCount, int threadCount) override;
    void stepsFinished(int steps) override;

private:
    std::string counter() const;
    void showStage(std::string_view text);

    std::FILE* out_;  // borrowed
    ProgressLine passLine_;
    ProgressLine counterLine_;
    std::string counterHead_;  // the text before the counter
    int total_ = 0;
    int finished_ = 0;
};

}  // namespace vorn
