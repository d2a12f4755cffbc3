// A load command line split at blanks, as the interpreter's parser gives its words.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "kv/load/load_commands.h"

namespace kv::load::testing {

class Command {
 public:
  explicit Command(std::string text) : text_(std::move(text)) {
    std::istringstream in(text_);
    for (std::string word; in >> word;) words_.push_back(word);
  }
  operator LoadCommandLine() const { return {text_, words_}; }

 private:
  std::string text_;
  std::vector<std::string> words_;
};

}  // namespace kv::load::testing
