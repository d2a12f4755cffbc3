// What the probe layer needs of units built later: the back end's preset
// shift patterns and the probe firmware update check. Without a hook the
// layer behaves as if that unit had nothing to do.
#pragma once

#include <functional>
#include <string_view>

namespace kv::probe {

struct ProbeLayerHooks {
  // Uploads the preset shift patterns to the probe.
  std::function<void()> send_shift_pattern_table;
  // Offers an update from the image folder with the probe's version text;
  // TRUE when the user declined (no further folder is offered).
  std::function<bool(std::string_view folder, std::string_view version_text)> check_firmware_update;
};

void install_probe_layer_hooks(ProbeLayerHooks hooks);
const ProbeLayerHooks& probe_layer_hooks();

}  // namespace kv::probe
