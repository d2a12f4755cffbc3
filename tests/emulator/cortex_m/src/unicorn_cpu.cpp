#include "unicorn_cpu.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace kvemu::cortex_m {

namespace {
constexpr std::size_t kMostBatched = 32;

void check(uc_err err, const char* what) {
  if (err != UC_ERR_OK) throw std::runtime_error(std::string(what) + ": " + uc_strerror(err));
}

int cpu_model(CoreType type) {
  switch (type) {
    case CoreType::m0:
    case CoreType::m0plus:
      return UC_CPU_ARM_CORTEX_M0;
    case CoreType::m3:
      return UC_CPU_ARM_CORTEX_M3;
    case CoreType::m4:
      return UC_CPU_ARM_CORTEX_M4;
    case CoreType::m7:
      return UC_CPU_ARM_CORTEX_M7;
  }
  return UC_CPU_ARM_CORTEX_M4;
}
}  // namespace

UnicornCpu::UnicornCpu(CoreType type) {
  check(uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_), "uc_open");
  const uc_err err = uc_ctl_set_cpu_model(uc_, cpu_model(type));
  if (err != UC_ERR_OK) {
    uc_close(uc_);
    check(err, "cpu model");
  }
}

// Translated code is dropped first: the engine frees the write bitmaps of
// pages that held code and took stores (a timing loop's counter beside it)
// only when their code is invalidated, not when it closes. Invalidating the
// mapped ranges does that; a whole flush would clear the engine's 1 GiB code
// buffer page by page and cost seconds per core.
UnicornCpu::~UnicornCpu() {
  for (const MemoryRegion& region : code_regions_)
    uc_ctl_remove_cache(uc_, std::uint64_t{region.base}, std::uint64_t{region.base} + region.size);
  uc_close(uc_);
}

void UnicornCpu::map(MemoryRegion region, std::uint8_t* memory, bool core_writable) {
  const std::uint32_t prot = core_writable ? UC_PROT_ALL : (UC_PROT_READ | UC_PROT_EXEC);
  check(uc_mem_map_ptr(uc_, region.base, region.size, prot, memory), "memory map");
  code_regions_.push_back(region);
}

void UnicornCpu::map_io(MemoryRegion region, uc_cb_mmio_read_t read, uc_cb_mmio_write_t write, void* user) {
  check(uc_mmio_map(uc_, region.base, region.size, read, user, write, user), "io map");
}

uc_hook UnicornCpu::add_hook(int type, void* callback, void* user) {
  uc_hook handle;
  check(uc_hook_add(uc_, &handle, type, callback, user, 1, 0), "hook");
  return handle;
}

void UnicornCpu::remove_hook(uc_hook hook) { uc_hook_del(uc_, hook); }

std::uint32_t UnicornCpu::reg(int id) const {
  std::uint32_t value = 0;
  uc_reg_read(uc_, id, &value);
  return value;
}

void UnicornCpu::read_registers(std::span<const int> ids, std::span<std::uint32_t> values) const {
  std::array<int, kMostBatched> regs{};
  std::array<void*, kMostBatched> slots{};
  const std::size_t count = std::min({ids.size(), values.size(), kMostBatched});
  for (std::size_t k = 0; k < count; ++k) {
    regs[k] = ids[k];
    slots[k] = &values[k];
  }
  uc_reg_read_batch(uc_, regs.data(), slots.data(), static_cast<int>(count));
}

void UnicornCpu::set_reg(int id, std::uint32_t value) { uc_reg_write(uc_, id, &value); }

bool UnicornCpu::run() {
  // An odd end address never matches the PC, so only the hooks end the run.
  return uc_emu_start(uc_, reg(UC_ARM_REG_PC) | 1u, 0xFFFFFFFFu, 0, 0) == UC_ERR_OK;
}

void UnicornCpu::forget_code(std::uint32_t begin, std::uint32_t end) {
  // The engine takes 64-bit arguments here.
  uc_ctl_remove_cache(uc_, static_cast<std::uint64_t>(begin), static_cast<std::uint64_t>(end));
}

}  // namespace kvemu::cortex_m
