/*
 * Runs llvm-mc over a batch of instructions and returns one result per input, in input order. The
 * inputs go to a scratch file, one per line, so an input's line number identifies it in the
 * warnings. Standard output carries no such numbers, so the warnings are read first and then
 * decide which inputs own the next printed line. An error line or a mismatch in counts throws
 * instead of returning misaligned results.
 */
#include "llvm_mc_runner.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "kv/testing/temp_dir.h"
#include "oracle_process.h"
#include "text_scan.h"

namespace kv::disasm::oracle {

namespace {

// "<file>:LINE:COLUMN: warning: invalid instruction encoding", by input line.
std::map<std::size_t, OracleLine::Status> diagnosed_lines(const std::string& errors) {
  std::map<std::size_t, OracleLine::Status> diagnosed;
  std::istringstream lines(errors);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": error:") != std::string::npos) throw std::runtime_error("llvm-mc: " + line);
    const bool invalid = line.ends_with(": warning: invalid instruction encoding");
    const bool unpredictable = line.ends_with(": warning: potentially undefined instruction encoding");
    if (!invalid && !unpredictable) continue;
    // Searching starts one character before the colon that precedes "warning", so it finds the
    // colon in front of the column. For "input.txt:12:1: warning: ..." the number is "12", stored
    // under index 11 because inputs count from zero.
    const auto column_colon = line.rfind(':', line.find(": warning:") - 1);
    const auto line_colon = line.rfind(':', column_colon - 1);
    const std::string number = line.substr(line_colon + 1, column_colon - line_colon - 1);
    if (!is_decimal(number)) continue;
    diagnosed[std::stoul(number) - 1] =
        invalid ? OracleLine::Status::invalid : OracleLine::Status::unpredictable;
  }
  return diagnosed;
}

std::vector<std::string> printed_lines(const std::string& output) {
  std::vector<std::string> printed;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // Without an '@', find returns npos and substr keeps the whole line.
    line = trim(line.substr(0, line.find('@')));
    if (!line.empty() && line != ".text") printed.push_back(line);
  }
  return printed;
}

}  // namespace

std::vector<OracleLine> run_llvm_mc(const std::string& options,
                                    const std::vector<std::string>& instructions) {
  const kv::testing::TempDir scratch;  // private: parallel tests never share files
  {
    // The inner scope closes the stream, flushing the file before llvm-mc reads it.
    std::ofstream input(scratch.file("input.txt"));
    for (const std::string& instruction : instructions) input << instruction << '\n';
  }
  // llvm-mc ends with status 1 when it met an invalid encoding, which the
  // sweeps are full of; anything higher means it did not run.
  run_command("'" + oracle_program(OracleKind::llvm_mc) + "' -disassemble " + options + " '" +
                  scratch.file("input.txt") + "' > '" + scratch.file("out.txt") + "' 2> '" +
                  scratch.file("err.txt") + "'",
              1);

  const auto diagnosed = diagnosed_lines(kv::testing::read_file(scratch.file("err.txt")));
  const std::vector<std::string> printed = printed_lines(kv::testing::read_file(scratch.file("out.txt")));
  std::vector<OracleLine> lines(instructions.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < instructions.size(); ++i) {
    const auto found = diagnosed.find(i);
    const OracleLine::Status status = found == diagnosed.end() ? OracleLine::Status::decoded : found->second;
    // An invalid input consumes no printed line; an unpredictable one does. With the second of
    // three inputs invalid, the two printed lines go to indexes 0 and 2.
    if (status == OracleLine::Status::invalid) continue;
    if (next >= printed.size()) throw std::runtime_error("llvm-mc printed fewer lines than it decoded");
    lines[i].status = status;
    lines[i].text = printed[next++];
  }
  // Leftover text means the pairing slipped somewhere, so no result can be relied on.
  if (next != printed.size()) throw std::runtime_error("llvm-mc printed more lines than it decoded");
  return lines;
}

}  // namespace kv::disasm::oracle
