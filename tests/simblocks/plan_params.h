// Dialog values a model would give the blocks with parameters: gains and
// shifts within the library's ranges. The feedback tests and the plans of
// the Windows comparison use them.
#pragma once

#include <string>
#include <vector>

#include "block_host.h"

namespace sftest {

// The block's values; empty for a block without an entry.
const std::vector<double>& model_params(const std::string& name);
// The same as scalar dialog values.
std::vector<sfhost::Matrix> model_param_values(const std::string& name);
// As plan words; zeros for a block without an entry.
std::vector<std::string> plan_params(const std::string& name, int expected_count);

}  // namespace sftest
