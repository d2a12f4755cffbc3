// A bus overlay for download tests. It keeps the debugger's writes as runs
// (a write at the address where the last one ended continues its run; a
// read, a fault or any other address starts a new one, and a write that
// faulted is in no run), can make ranges ignore
// writes as a real part's flash does (the write is acknowledged and nothing
// changes), and calls a hook after every write. Everything goes on to the
// inner bus.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kvemu/arm/debug_bus.h"

namespace kvemu::arm {

struct WriteRun {
  std::uint32_t address;
  std::uint32_t bytes;
  bool operator==(const WriteRun&) const = default;
};

class WriteMonitorBus : public DebugBus {
 public:
  explicit WriteMonitorBus(std::shared_ptr<DebugBus> inner) : inner_(std::move(inner)) {}

  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override;
  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override;

  // Both ends inclusive.
  void ignore_writes(std::uint32_t first, std::uint32_t last) { ignored_.push_back({first, last}); }
  void set_write_hook(std::function<void(std::uint32_t address)> hook) { hook_ = std::move(hook); }

  // Runs of writes that reached the inner bus, in order.
  const std::vector<WriteRun>& write_runs() const { return runs_; }
  void clear_write_runs() { runs_.clear(); }
  std::size_t ignored_writes() const { return ignored_writes_; }

 private:
  struct Range {
    std::uint32_t first;
    std::uint32_t last;
  };
  bool ignores(std::uint32_t address) const;

  std::shared_ptr<DebugBus> inner_;
  std::vector<Range> ignored_;
  std::function<void(std::uint32_t)> hook_;
  std::vector<WriteRun> runs_;
  bool run_open_ = false;
  std::size_t ignored_writes_ = 0;
};

}  // namespace kvemu::arm
