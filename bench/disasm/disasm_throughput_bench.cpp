// Instructions per second of the disassembler against llvm-mc, per
// instruction set, on code both accept.
//
//   kvdisasm_bench [small count [large count [runs]]]
//
// Each side lists the same code at two sizes; the rate is the difference in
// instructions over the difference in time, so that llvm-mc's process
// start-up and our set-up cancel out. Each size is timed `runs` times and the
// fastest run counts.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "flat_image.h"
#include "kv/disasm/disassembler.h"
#include "kv/testing/temp_dir.h"
#include "valid_code.h"

namespace kv::disasm::bench {
namespace {

constexpr std::uint32_t code_base = 0x00100000;
// Larger listings repeat the pool from its start; the default 550000 instructions go through it
// 27.5 times.
constexpr std::size_t pool_size = 20000;

// The large size must exceed the small one and runs must be at least 1; main checks both before
// anything is timed.
struct Sizes {
  std::size_t small = 50000;
  std::size_t large = 550000;
  int runs = 5;
};

// Gives up with -1 at the first run that reports failure, so callers test for a negative time. The
// starting value lies above any real duration, and the first run replaces it.
double fastest_seconds(int runs, const std::function<bool()>& run) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!run()) return -1;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed < best) best = elapsed;
  }
  return best;
}

double our_seconds(const InstructionSetProfile& set, const std::vector<Instruction>& pool, std::size_t count,
                   int runs) {
  FlatImage image(code_base, set.isa == oracle::OracleIsa::thumb);
  // The bytes are laid out before the clock starts, so only decoding is timed.
  image.set_code(code_bytes(pool, count));
  set_disasm_environment(&image);
  // Declared outside the lambda, so it adds up over all runs; the lambda's result depends on it,
  // which puts the decoded text to use.
  std::size_t text_bytes = 0;
  const double seconds = fastest_seconds(runs, [&] {
    // Each run starts again at the first instruction, and disassemble_instruction advances the
    // address by 2 or 4 bytes as it goes.
    std::uint32_t address = code_base;
    for (std::size_t i = 0; i < count; ++i) {
      disassemble_instruction(address);
      text_bytes += disassembly_line().size();
    }
    return text_bytes > 0;
  });
  // Cleared only after the last run, and before the local image that it points to is destroyed.
  set_disasm_environment(nullptr);
  return seconds;
}

// One instruction's bytes per line, as a listing of a code range feeds them.
double llvm_mc_seconds(const InstructionSetProfile& set, const std::vector<Instruction>& pool,
                       std::size_t count, int runs) {
  const kv::testing::TempDir scratch;
  {
    std::ofstream input(scratch.file("code.txt"));
    const std::vector<std::uint8_t> bytes = code_bytes(pool, count);
    // Walks the flat bytes while the lengths come from the pool, so the index has to wrap exactly
    // as it does in code_bytes. A 2-byte instruction followed by a 4-byte one takes bytes 0 to 1,
    // then 2 to 5.
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t length = pool[i % pool.size()].length;
      // The longest line, four bytes, needs 19 characters and the terminator.
      char line[40];
      int used = 0;
      for (std::size_t b = 0; b < length; ++b)
        used += std::snprintf(line + used, sizeof line - used, b ? " 0x%02x" : "0x%02x", bytes[at++]);
      input << line << '\n';
    }
  }
  // Diagnostics go to a file and not to /dev/null because each run checks that the file is empty;
  // the redirection truncates it every time.
  const std::string command = std::string("'") + KV_LLVM_MC + "' -disassemble " + set.llvm_mc_options + " '" +
                              scratch.file("code.txt") + "' > /dev/null 2> '" + scratch.file("errors.txt") +
                              "'";
  // Reading the errors file falls inside the timed span, but it costs about the same at both sizes
  // and so drops out of the difference.
  return fastest_seconds(runs, [&] {
    // Valid code gives no diagnostics; any would be timed with the listing.
    return std::system(command.c_str()) == 0 && kv::testing::read_file(scratch.file("errors.txt")).empty();
  });
}

double rate(std::size_t small, std::size_t large, double small_seconds, double large_seconds) {
  // For example, 50000 instructions in 0.2 s and 550000 in 1.2 s give 500000 / 1.0 s. The counts
  // are unsigned, so large must not be below small, or their difference would wrap.
  return static_cast<double>(large - small) / (large_seconds - small_seconds);
}

double narrow_share(const std::vector<Instruction>& pool) {
  std::size_t narrow = 0;
  // The comparison adds 1 for each 16-bit instruction and 0 for the others.
  for (const Instruction& in : pool) narrow += in.length == 2;
  return 100.0 * static_cast<double>(narrow) / static_cast<double>(pool.size());
}

int run(const Sizes& sizes) {
  std::printf("instructions per second, the rate between %zu and %zu instructions, fastest of %d runs\n\n",
              sizes.small, sizes.large, sizes.runs);
  std::printf("| set | code | kvdisasm | llvm-mc | ratio |\n|---|---|---|---|---|\n");
  int status = 0;
  for (const InstructionSetProfile* set : {&a32_profile, &thumb_profile}) {
    // One pool serves both decoders and both sizes, so the mix of instructions is the same in all
    // four timings.
    const std::vector<Instruction> pool = valid_code(*set, pool_size);
    const std::string code =
        set->isa == oracle::OracleIsa::thumb
            ? std::to_string(static_cast<int>(narrow_share(pool) + 0.5)) + " % 16-bit, the rest 32-bit"
            : "32-bit words";
    // The two calls may run in either order; each one sets and clears the environment for itself.
    const double ours = rate(sizes.small, sizes.large, our_seconds(*set, pool, sizes.small, sizes.runs),
                             our_seconds(*set, pool, sizes.large, sizes.runs));
    const double small = llvm_mc_seconds(*set, pool, sizes.small, sizes.runs);
    const double large = llvm_mc_seconds(*set, pool, sizes.large, sizes.runs);
    // A failure costs only the comparison: the row still shows our rate, the next set is still
    // measured, and the exit code becomes 1.
    if (small < 0 || large < 0) {
      std::printf("| %s | %s | %.2f M | llvm-mc failed or warned | |\n", set->name, code.c_str(), ours / 1e6);
      status = 1;
      continue;
    }
    const double theirs = rate(sizes.small, sizes.large, small, large);
    std::printf("| %s | %s | %.2f M | %.2f M | %.1fx |\n", set->name, code.c_str(), ours / 1e6, theirs / 1e6,
                ours / theirs);
  }
  return status;
}

}  // namespace
}  // namespace kv::disasm::bench

int main(int argc, char** argv) {
  kv::disasm::bench::Sizes sizes;
  if (argc > 1) sizes.small = std::strtoul(argv[1], nullptr, 10);
  if (argc > 2) sizes.large = std::strtoul(argv[2], nullptr, 10);
  if (argc > 3) sizes.runs = std::atoi(argv[3]);
  // atoi yields 0 for text that is not a number, so such a run count ends here too.
  if (sizes.large <= sizes.small || sizes.runs < 1) {
    std::fprintf(stderr, "usage: kvdisasm_bench [small count [large count [runs]]], small below large\n");
    return 2;
  }
  if (std::string(KV_LLVM_MC).empty()) {
    std::fprintf(stderr, "llvm-mc is not installed\n");
    return 1;
  }
  return kv::disasm::bench::run(sizes);
}
