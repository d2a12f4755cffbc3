// This library closes the probe-firmware library's device through the
// library's close entry alone, with no closing command to the probe.
#include "kv/probe/pirrel_binding.h"
#include "pirrel_state.h"

namespace kv::probe {

void pirrel_close_device() { probe_detail::close_pirrel_device_steps(nullptr); }

}  // namespace kv::probe
