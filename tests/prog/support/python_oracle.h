// Python 3 of the system as an oracle: a script run with arguments, its
// standard output returned. Tests skip when python3 was not found.
#pragma once

#include <string>
#include <vector>

namespace prog_support_test {

bool python_available();
// Each argument is passed as one word; the script is written to a file first.
std::string run_python(const std::string& script, const std::vector<std::string>& arguments);

}  // namespace prog_support_test
