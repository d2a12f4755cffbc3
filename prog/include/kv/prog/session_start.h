// What the session's start needs of the target back end, which this unit
// cannot link: the device settings of the selected device and the cable's
// preparation once the port is open. The assembly installs the back end's;
// until then the ARM defaults and a plain cable reset serve.
#pragma once

#include <string_view>

#include "kv/prog/seam.h"

namespace kv::prog {

class SessionStart {
 public:
  virtual ~SessionStart() = default;
  // A name with "_" (vendor_family_part) names a device description file;
  // any other gets the ARM defaults.
  virtual void apply_device_settings(std::string_view device_name) = 0;
  // Resets the probe link and sets the cable's port registers; a probe that
  // does not answer ends the step with code 45.
  virtual void prepare_cable() = 0;
};

SessionStart& session_start();
SessionStart* set_session_start(SessionStart* start);
using ScopedSessionStart = ScopedSeam<SessionStart, set_session_start>;

}  // namespace kv::prog
