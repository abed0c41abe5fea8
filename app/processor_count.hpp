// How many processors this process may run on: those of its affinity mask, and no more than the CPU
// quota of its control group (a container's limit) where one is set.
#pragma once

#include <string_view>

namespace vorn {

// The processors this process may use, at least 1.
int usableProcessorCount();

// The processors a quota of `quota` microseconds per `period` allows, rounded up (a quota of 1.5
// processors keeps two busy part of the time); 0 when there is no quota (a non-positive quota, as v1
// writes -1) or the values make no sense.
int quotaProcessors(long long quota, long long period);

// The processors allowed by the text of a cgroup v2 cpu.max file ("max 100000" or "150000 100000");
// 0 when it sets no limit or cannot be read.
int cpuMaxProcessors(std::string_view text);

}  // namespace vorn
