// ImageCraft debug files for the tests: a demo program of two source files
// with globals, statics, locals, a function-level union and a structure
// that a member refers to before its block.
#pragma once

#include <string>

namespace kv::load::testing {

// Source names are relative: the debug file's folder is put before them.
std::string imagecraft_demo();

}  // namespace kv::load::testing
