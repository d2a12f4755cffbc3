#include "library_lifecycle.h"

#include <string>

#include "kv/prog/programming_library.h"
#include "kv/shared_probe_registry.h"
#include "kv/shared_units.h"
#include "kv/trace_log.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/usb/wdusb_decl.h"
#include "prog_guard.h"

namespace kv::prog {
namespace {

template <typename Step>
void logged_step(const char* what, Step step) noexcept {
  try {
    step();
  } catch (...) {
    debug_log(std::string(what) + " failed: " + caught_exception_message());
  }
}

}  // namespace

void load_programming_library() noexcept {
  logged_step("programming library start-up", [] {
    init_shared_units();
    registry::init_shared_probe_registry();
    transport::init_port_driver();
    assemble_programming_library();
  });
}

void unload_programming_library() noexcept {
  // A value changed while the library was loaded reaches the settings even
  // when the host never asked for a save.
  logged_step("connection settings save", [] { transport::finish_connection_settings(); });
  logged_step("programming library shut-down", [] {
    transport::close_port_driver();
    usb::close_usb_library();
    finish_programming_library();
    registry::finalize_shared_probe_registry();
  });
}

}  // namespace kv::prog
