/*
 * Passes accesses to an inner bus and merges adjoining successful writes into runs: 4-byte writes
 * at 0x1000 and 0x1004 make one run of 8 bytes. A read, a failed write or an ignored write ends
 * the run.
 */
#include "kvemu/arm/write_monitor_bus.h"

namespace kvemu::arm {

bool WriteMonitorBus::ignores(std::uint32_t address) const {
  for (const Range& r : ignored_)
    if (r.first <= address && address <= r.last) return true;
  return false;
}

bool WriteMonitorBus::read(std::uint32_t address, unsigned size, std::uint32_t& value) {
  run_open_ = false;
  return inner_->read(address, size, value);
}

bool WriteMonitorBus::write(std::uint32_t address, unsigned size, std::uint32_t value) {
  const bool ignored = ignores(address);
  // An ignored write reports success without reaching the inner bus.
  const bool ok = ignored || inner_->write(address, size, value);
  if (ignored) ++ignored_writes_;
  const bool landed = ok && !ignored;
  if (landed && run_open_ && runs_.back().address + runs_.back().bytes == address)
    runs_.back().bytes += size;
  else if (landed)
    runs_.push_back({address, size});
  run_open_ = landed;
  // The hook is called for ignored and failed writes too, after the runs are updated.
  if (hook_) hook_(address);
  return ok;
}

}  // namespace kvemu::arm
