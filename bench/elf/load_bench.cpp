// The debug load (tables, entry passes, location lists, lines) of a generated
// firmware of 4000 functions, built with -gdwarf-4 -O2, against
// llvm-dwarfdump --debug-info reading the same file to /dev/null, in the same
// run; each time is the fastest of three.
#include <cstdio>
#include <fstream>
#include <string>

#include "kv/dbinfo/per_core.h"
#include "kv/load/load_front_end.h"
#include "kv/testing/temp_dir.h"
#include "process_timing.h"

namespace {

using kv::bench::fastest;
using kv::bench::shell;

constexpr int kFunctions = 4000;

// Functions with parameters and locals that live in registers over parts of
// their code (location lists at -O2), a static, a global and a structure each.
void write_source(const std::string& path) {
  std::ofstream out(path);
  out << "struct pair { int first; short second[4]; };\nvolatile int sink;\n";
  for (int i = 0; i < kFunctions; ++i) {
    out << "struct pair table_" << i << ";\nint global_" << i << " = " << i << ";\n"
        << "__attribute__((noinline)) int function_" << i << "(int a, int b, struct pair* p) {\n"
        << "  static int calls;\n  int sum = a;\n"
        << "  for (int k = 0; k < b; ++k) { sum += p->second[k & 3] * k; sink = sum; }\n"
        << "  calls += sum;\n  p->first = sum ^ calls;\n  return sum + global_" << i << ";\n}\n";
  }
  out << "int main(void) {\n  int total = 0;\n";
  for (int i = 0; i < kFunctions; ++i)
    out << "  total += function_" << i << "(total, " << (i % 7) << ", &table_" << i << ");\n";
  out << "  return total;\n}\n";
}

}  // namespace

int main() {
  kv::testing::TempDir files;
  const std::string source = files.file("generated.c");
  const std::string elf = files.file("generated.elf");
  write_source(source);
  if (!shell(std::string(KV_ARM_GCC) + " -mcpu=cortex-m4 -mthumb -O2 -g -gdwarf-4 -ffreestanding -nostdlib " +
             "-Wl,--entry=main " + source + " -o " + elf)) {
    std::printf("FAILED: the firmware could not be built\n");
    return 1;
  }
  kv::dbinfo::set_set_pc_on_load(false);
  std::uint32_t symbols = 0;
  const double ours = fastest([&] {
    if (!kv::load::load_file_data(elf, kv::load::load_type::Load_Debug)) return false;
    symbols = kv::dbinfo::get_symbol_record_count();
    return symbols > kFunctions;
  });
  const double peer = fastest(
      [&] { return shell(std::string(KV_LLVM_DWARFDUMP) + " --debug-info " + elf + " > /dev/null"); });
  if (ours < 0 || peer < 0) {
    std::printf("FAILED: %s\n", ours < 0 ? "the load failed" : "llvm-dwarfdump failed");
    return 1;
  }
  std::printf("ELF debug load, %d functions (%u symbols): reader %.3f s, llvm-dwarfdump %.3f s, ratio %.2f\n",
              kFunctions, symbols, ours, peer, ours / peer);
  return 0;
}
