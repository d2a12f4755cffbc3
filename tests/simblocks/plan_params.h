// Dialog values for the runs of every block in a plan (the Windows
// plug-ins' comparison with the Linux build): values a model would give.
#pragma once

#include <string>
#include <vector>

namespace sftest {

// The block's values as plan words; zeros for a block without an entry.
std::vector<std::string> plan_params(const std::string& name, int expected_count);

}  // namespace sftest
