// Dialog values of the plan runs, by block.
#include "plan_params.h"

#include <map>

namespace sftest {

std::vector<std::string> plan_params(const std::string& name, int expected_count) {
  static const std::map<std::string, std::vector<std::string>> kValues = {};
  auto found = kValues.find(name);
  if (found != kValues.end()) return found->second;
  return std::vector<std::string>(expected_count > 0 ? expected_count : 0, "0");
}

}  // namespace sftest
