#include "kvemu/cortex_a/a_profile_engine.h"

#include <stdexcept>
#include <string>

namespace kvemu::cortex_a {
namespace {

void check(uc_err err, const char* what) {
  if (err != UC_ERR_OK) throw std::runtime_error(std::string(what) + ": " + uc_strerror(err));
}

struct EngineModel {
  uc_arch arch;
  int cpu;
};

EngineModel model_of(EngineIsa isa) {
  switch (isa) {
    case EngineIsa::armv8_aarch32:
      return {UC_ARCH_ARM, UC_CPU_ARM_MAX};
    case EngineIsa::armv8_aarch64:
      return {UC_ARCH_ARM64, UC_CPU_ARM64_A53};
    case EngineIsa::armv7:
      break;
  }
  return {UC_ARCH_ARM, UC_CPU_ARM_CORTEX_A7};
}

}  // namespace

AProfileEngine::AProfileEngine(EngineIsa isa) {
  const EngineModel model = model_of(isa);
  check(uc_open(model.arch, UC_MODE_ARM, &uc_), "uc_open");
  const uc_err err = uc_ctl_set_cpu_model(uc_, model.cpu);
  if (err != UC_ERR_OK) {
    uc_close(uc_);
    check(err, "cpu model");
  }
}

// Translated code is dropped first: the engine frees the write bitmaps of
// pages that held code and took stores only when their code is invalidated,
// not when it closes. Invalidating the mapped ranges does that; a whole flush
// would clear the engine's 1 GiB code buffer page by page and cost seconds.
AProfileEngine::~AProfileEngine() {
  for (const MemoryRegion& region : code_regions_)
    uc_ctl_remove_cache(uc_, std::uint64_t{region.base}, std::uint64_t{region.base} + region.size);
  uc_close(uc_);
}

void AProfileEngine::map(MemoryRegion region, std::uint8_t* memory) {
  check(uc_mem_map_ptr(uc_, region.base, region.size, UC_PROT_ALL, memory), "memory map");
  code_regions_.push_back(region);
}

void AProfileEngine::add_hook(int type, void* callback, void* user) {
  uc_hook handle;
  check(uc_hook_add(uc_, &handle, type, callback, user, 1, 0), "hook");
}

std::uint32_t AProfileEngine::reg(int id) const {
  std::uint32_t value = 0;
  uc_reg_read(uc_, id, &value);
  return value;
}

void AProfileEngine::set_reg(int id, std::uint32_t value) { uc_reg_write(uc_, id, &value); }

std::uint64_t AProfileEngine::reg64(int id) const {
  std::uint64_t value = 0;
  uc_reg_read(uc_, id, &value);
  return value;
}

void AProfileEngine::set_reg64(int id, std::uint64_t value) { uc_reg_write(uc_, id, &value); }

uc_err AProfileEngine::run_from(std::uint64_t pc) {
  // 0xFFFFFFFF is no instruction address in any state: only the hooks end the run.
  return uc_emu_start(uc_, pc, 0xFFFFFFFFu, 0, 0);
}

void AProfileEngine::forget_code(std::uint32_t begin, std::uint32_t end) {
  // The engine takes 64-bit arguments here.
  uc_ctl_remove_cache(uc_, static_cast<std::uint64_t>(begin), static_cast<std::uint64_t>(end));
}

}  // namespace kvemu::cortex_a
