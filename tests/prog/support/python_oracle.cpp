/*
 * Runs a Python script through the shell and returns its standard output, quoting the script path
 * and each argument as one word. Built without an interpreter path, it reports Python as
 * unavailable and returns an empty text.
 */
#include "python_oracle.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "kv/testing/temp_dir.h"

namespace prog_support_test {
namespace {

// Single quotes around the word; a quote inside becomes '\''.
std::string shell_word(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

bool python_available() {
#ifdef KV_PYTHON3
  return ::access(KV_PYTHON3, X_OK) == 0;
#else
  return false;
#endif
}

std::string run_python(const std::string& script, const std::vector<std::string>& arguments) {
#ifdef KV_PYTHON3
  const kv::testing::TempDir folder;
  const std::string path = folder.write_file("oracle.py", script);
  std::string command = std::string(KV_PYTHON3) + " " + shell_word(path);
  for (const std::string& argument : arguments) command += " " + shell_word(argument);
  // pclose is the deleter and waits for the interpreter to end. The pipe is declared after the
  // folder and so destroyed first, which keeps the script file in place until then.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
  std::string output;
  if (!pipe) return output;
  char buffer[512];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, n);
  return output;
#else
  (void)script;
  (void)arguments;
  return {};
#endif
}

}  // namespace prog_support_test
