/*
 * Keeps the link to the host: its callbacks are installed and its data record is remembered, then
 * used to pass the exception flag and interface settings out and the device name in.
 * store_host_callbacks() has to come first; until a record is known, the setters do nothing and
 * the getters return empty or false.
 */
#include "kv/engine/host_interface.h"

#include "kv/host_record_binding.h"
#include "kv/host_services.h"
#include "kv/transport/transport_hooks.h"
#include "kv/unit_state.h"

using kv::transport::interface_state_fields;
using kv::transport::InterfaceStateFields;

namespace kv::engine {
namespace {

struct HostInterfaceState {
  vesk_data_struct* record = nullptr;
};

HostInterfaceState& state() {
  static UnitState<HostInterfaceState> s;
  return *s;
}

}  // namespace

void store_host_callbacks(const callback_struct_type& record) {
  install_host_callbacks(host_callbacks_of(record));
  // Only the pointer is kept, so the host's record must stay alive while the engine uses it.
  state().record = record.vesk_data_struct_ptr;
}

vesk_data_struct* interface_state_record() { return state().record; }

void set_exception_flag() {
  if (vesk_data_struct* r = state().record) r->exception_flag = 1;
}

void clear_exception_flag() {
  if (vesk_data_struct* r = state().record) r->exception_flag = 0;
}

bool exception_flag() {
  const vesk_data_struct* r = state().record;
  return r != nullptr && r->exception_flag != 0;
}

std::string selected_device_name() {
  // A record without a device gives an empty name, just as a missing record does.
  const vesk_data_struct* r = state().record;
  if (r == nullptr || r->device == nullptr) return {};
  return std::string(text_of(r->device->device_name));
}

void publish_interface_state_fields() {
  vesk_data_struct* r = state().record;
  if (r == nullptr) return;
  const InterfaceStateFields& f = interface_state_fields();
  r->do_trim = f.do_trim;
  r->custom_trim = f.custom_trim;
  r->trim_reference_frequency = extended_float_of(f.trim_reference_frequency);
  r->do_partitioning = f.do_partitioning;
  r->partition_param = f.partition_param;
}

}  // namespace kv::engine
