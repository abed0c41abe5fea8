// What the progressive alignment reports while it runs, to a sink its caller hands it: the start,
// each new pass and each finished merge; the guide-tree schedule reports its stages and their steps
// instead. The engine shows nothing itself.
#pragma once

#include <string_view>

namespace vorn {

class MergeProgress {
public:
    virtual ~MergeProgress() = default;
    // Before the first merge, as pass 1 begins: how many merges the procedure makes, on how many threads.
    virtual void started(int mergeCount, int threadCount) = 0;
    // Pass `pass` (2 and on) begins.
    virtual void passStarted(int pass) = 0;
    // One more merge has finished. The engine makes these calls one at a time, from whichever thread
    // ran the merge.
    virtual void mergeFinished() = 0;
    // The guide-tree schedule, in place of the passes: stage `text` begins ("Estimating, ", then
    // "Merging, ") with a counter of `stepCount` steps on `threadCount` threads.
    virtual void stageStarted(std::string_view text, int stepCount, int threadCount) = 0;
    // `steps` more steps of the current stage have finished; one call at a time.
    virtual void stepsFinished(int steps) = 0;
};

}  // namespace vorn
