#include "app/job_driver.hpp"

namespace vorn {

// Placeholder until the job driver lands.
void runJob(const JobSpec&, const RunSettings&, int, int, int) {}

}  // namespace vorn
