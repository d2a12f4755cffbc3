/*
 * Puts the emulated setup together in an order the library needs: the host folder is set and the
 * probe is on the bus before the load routine runs. The unload routine runs in the destructor
 * body, while the host, bus and probe members still exist.
 */
#include "engine_target.h"

#include "kv/debugcore_api.h"
#include "library_lifecycle.h"

namespace enginetest {

bool logged(const kv::testing::CapturingLogSink& log, const std::string& text) {
  for (const std::string& line : log.lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

EngineTarget::EngineTarget(kvemu::cortex_m::CoreConfig core)
    : usb_(dir_.make_dir("ide/dbgplug/Kelvane")), probe_(core), records_(sandbox_.host) {
  sandbox_.host.set_folder(dir_.file("ide/host"));
  plug();
  kv::debugcore::load_debug_library();
}

EngineTarget::~EngineTarget() { kv::debugcore::unload_debug_library(); }

bool EngineTarget::init_interface() { return ::init_interface(records_.callbacks(), 0) != 0; }

// Each matching line adds one, however often it holds the text.
int EngineTarget::output_lines_with(const std::string& text) const {
  int n = 0;
  for (const std::string& line : sandbox_.host.output()) n += line.find(text) != std::string::npos;
  return n;
}

int EngineTarget::first_output_line_with(const std::string& text) const {
  const std::vector<std::string>& lines = sandbox_.host.output();
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
  return -1;
}

}  // namespace enginetest
