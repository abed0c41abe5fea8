// What the progressive alignment reports while it runs, to a sink its caller hands it: the start,
// each new pass and each finished merge. The engine shows nothing itself.
#pragma once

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
};

}  // namespace vorn
