// The debug library in-process against the emulated probe with its
// Cortex-M4 running kvfw_m4: every unit reset, a fake clock, a fake host
// behind the C records, the stand-in libusb in the support folder and the
// library's load routine run. The destructor runs the unload routine and
// resets every unit again. One EngineTarget at a time.
//
//   enginetest::EngineTarget target;                 // probe plugged in
//   target.host().set_setting("STARTUP", "USE_SWD", "0");
//   ASSERT_TRUE(target.init_interface());
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emulated_m4_probe.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/registry_sandbox.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kvemu/libusb_standin.h"
#include "record_host.h"

namespace enginetest {

// A debug-log line holds `text` (lines are indented by routine depth).
bool logged(const kv::testing::CapturingLogSink& log, const std::string& text);

class EngineTarget {
 public:
  explicit EngineTarget(
      kvemu::cortex_m::CoreConfig core = kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4));
  ~EngineTarget();
  EngineTarget(const EngineTarget&) = delete;
  EngineTarget& operator=(const EngineTarget&) = delete;

  // The init_interface export with the records.
  bool init_interface();

  kv::testing::FakeHost& host() { return sandbox_.host; }
  kv::testing::FakeClock& clock() { return sandbox_.clock; }
  RecordHost& records() { return records_; }
  vesk_data_struct& state() { return records_.state(); }
  kv::testing::EmulatedM4Probe& probe() { return probe_; }
  void plug() { probe_.plug(usb_.registry()); }
  void unplug() { probe_.unplug(); }
  std::size_t open_usb_handles() { return usb_.registry().open_handle_count(); }
  kvemu::UsbBusRegistry& usb_buses() { return usb_.registry(); }

  // Host output lines containing `text`, and the index of the first (-1: none).
  int output_lines_with(const std::string& text) const;
  int first_output_line_with(const std::string& text) const;
  // The library's support folder (with its trailing "/").
  std::string support_folder() const { return dir_.file("ide/dbgplug/Kelvane/"); }
  // The core halted in debug mode, as the target itself says.
  bool core_halted() { return probe_.core().core_halted(); }

 private:
  kv::testing::SharedSandbox sandbox_;
  kv::testing::RegistrySandbox registry_;
  kv::testing::TempDir dir_;
  kvemu::LibusbStandin usb_;
  kv::testing::EmulatedM4Probe probe_;
  RecordHost records_;
};

}  // namespace enginetest
