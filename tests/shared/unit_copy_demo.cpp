// A library that carries its own copy of the shared units, as every
// deliverable does: the unit-state tests load two copies of the file.
#include "kv/gui_decl.h"
#include "kv/unit_state.h"

extern "C" {

__attribute__((visibility("default"))) void kvuc_set_terminate(int on) { kv::set_terminate_flag(on != 0); }
__attribute__((visibility("default"))) int kvuc_terminate() { return kv::terminate_flag() ? 1 : 0; }
__attribute__((visibility("default"))) void kvuc_reset_all_units() { kv::reset_all_units(); }
}
