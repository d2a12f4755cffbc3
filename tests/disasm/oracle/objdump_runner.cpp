/*
 * Feeds a block of raw bytes to objdump through a scratch file and turns its listing into oracle
 * lines. The shell command carries the caller's options and base address, and its redirected
 * output is read back once it has finished. Lines that do not start with a hex address, such as
 * headings, are dropped, and the status of the rest is judged from the text and its trailing
 * comment.
 */
#include "objdump_runner.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "kv/testing/temp_dir.h"
#include "oracle_process.h"
#include "text_scan.h"

namespace kv::disasm::oracle {

namespace {

// An empty text counts as invalid, and UNDEFINED wins over UNPREDICTABLE when a comment holds
// both.
OracleLine::Status status_of(const std::string& text, const std::string& comment) {
  if (comment.find("UNDEFINED") != std::string::npos || text.empty()) return OracleLine::Status::invalid;
  if (comment.find("UNPREDICTABLE") != std::string::npos) return OracleLine::Status::unpredictable;
  return OracleLine::Status::decoded;
}

}  // namespace

std::vector<OracleLine> run_objdump(const std::string& options, const std::string& code,
                                    std::uint32_t base_address) {
  const kv::testing::TempDir scratch;  // private: parallel tests never share files
  std::ofstream(scratch.file("code.bin"), std::ios::binary) << code;
  char vma[16];
  std::snprintf(vma, sizeof vma, "0x%x", base_address);
  run_command("'" + oracle_program(OracleKind::objdump) + "' " + options + " --adjust-vma=" + vma + " '" +
              scratch.file("code.bin") + "' > '" + scratch.file("out.txt") + "'");

  std::vector<OracleLine> lines;
  std::istringstream output(kv::testing::read_file(scratch.file("out.txt")));
  for (std::string line; std::getline(output, line);) {
    // "  100a:\tf000 0000 \tand.w\tr0, r0, #0": address, encoding, text.
    const auto colon = line.find(":\t");
    // Without a colon and tab the head is empty, so the line is skipped before colon + 2 is used
    // below.
    const std::string head = trim(line.substr(0, colon == std::string::npos ? 0 : colon));
    if (head.empty() || head.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
    const auto tab = line.find('\t', colon + 2);
    std::string body = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    std::string comment;
    const auto mark = body.find_first_of("@;");
    if (mark != std::string::npos) {
      comment = body.substr(mark);
      body = body.substr(0, mark);
    }
    OracleLine& entry = lines.emplace_back();
    entry.address = static_cast<std::uint32_t>(std::stoul(head, nullptr, 16));
    entry.text = trim(body);
    entry.status = status_of(entry.text, comment);
  }
  return lines;
}

}  // namespace kv::disasm::oracle
