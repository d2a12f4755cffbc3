// The INI-path unit: this library takes only its file name.
#include "kv/unit_state.h"
#include "kv/usbmanager/shared_units.h"

namespace kv::usbmanager {
namespace {

struct UnitdeclState {
  std::string ini_file_name;
};

UnitdeclState& state() {
  static UnitState<UnitdeclState> s;
  return *s;
}

}  // namespace

void initialize_unitdecl() { state().ini_file_name = "unitlibnew.ini"; }
const std::string& ini_file_name() { return state().ini_file_name; }

}  // namespace kv::usbmanager
