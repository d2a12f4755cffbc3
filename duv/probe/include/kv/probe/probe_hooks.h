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
  // Runs the update check for the images check_probe_firmware_files has
  // named, with the probe's version text; TRUE when no further folder is to
  // be looked at.
  std::function<bool(std::string_view version_text)> check_firmware_update;
};

void install_probe_layer_hooks(ProbeLayerHooks hooks);
const ProbeLayerHooks& probe_layer_hooks();

}  // namespace kv::probe
