// The hooks of later units.
#include "kv/probe/probe_hooks.h"

#include "kv/unit_state.h"

namespace kv::probe {
namespace {
ProbeLayerHooks& hooks() {
  static UnitState<ProbeLayerHooks> h;
  return *h;
}
}  // namespace

void install_probe_layer_hooks(ProbeLayerHooks h) { hooks() = std::move(h); }
const ProbeLayerHooks& probe_layer_hooks() { return hooks(); }

}  // namespace kv::probe
