// The flash algorithm a programming run loads into the programming library:
// the user's alternative file, the device's alternative k, or its main
// algorithm, each with its high-speed file where the run asks for one.
#pragma once

#include <string>

namespace kv::sessionlib {

struct AlgorithmFiles {
  std::string normal;
  std::string high_speed;
};

// The files of the device record of the session's state record.
AlgorithmFiles programming_algorithm_files();

// "CM" with the chosen file; a failure sets code 17 and says so. False on failure.
bool load_programming_algorithm();

}  // namespace kv::sessionlib
