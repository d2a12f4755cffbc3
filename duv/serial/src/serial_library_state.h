// The process-wide state of the serial-port library binding.
#pragma once

#include <optional>

#include "kv/dyn_lib.h"
#include "kv/serial/serial_library.h"
#include "serial_entries.h"

namespace kv::serial::serial_detail {

struct SerialLibraryState {
  DynLib library;
  SerialEntries entries;  // after the library, so it goes before the library closes
  bool loaded = false;
  bool load_failed = false;
  std::optional<bool> pending_rts;
  std::optional<bool> pending_dtr;
};

SerialLibraryState& state();

}  // namespace kv::serial::serial_detail
