#include "instruction_listing.h"

#include <array>
#include <cstdio>
#include <regex>

namespace kv::testing {

std::vector<std::uint32_t> instruction_addresses(const std::string& objdump, const std::string& elf,
                                                 std::uint32_t first, std::uint32_t last) {
  const std::string command = objdump + " -d --start-address=" + std::to_string(first) +
                              " --stop-address=" + std::to_string(last) + " " + elf;
  std::vector<std::uint32_t> addresses;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return addresses;
  // "  5a:\t3001      \tadds\tr0, #1" or "  20:\te59fd01c \tldr\tsp, ...": an ARM word, or
  // one or two Thumb halfwords, then a mnemonic (".word" is data).
  const std::regex instruction(R"(^\s*([0-9a-f]+):\s+[0-9a-f]{4,8}( [0-9a-f]{4})?\s+[a-z])");
  std::array<char, 512> line{};
  while (fgets(line.data(), line.size(), pipe) != nullptr) {
    std::cmatch match;
    if (std::regex_search(line.data(), match, instruction))
      addresses.push_back(static_cast<std::uint32_t>(std::stoul(match[1].str(), nullptr, 16)));
  }
  pclose(pipe);
  return addresses;
}

}  // namespace kv::testing
