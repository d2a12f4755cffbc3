// The engine's side of the host's records (kv/host_records.h): the host
// services of the callback record and the interface-state record it points
// to, which the engine reads and writes for the whole session.
#pragma once

#include <string>

#include "kv/host_records.h"

namespace kv::engine {

// Installs the host services of the record's slots (replacing any before) and
// keeps the interface-state record of slot 14.
void store_host_callbacks(const callback_struct_type& record);
// The registered interface-state record; nullptr until init_interface.
vesk_data_struct* interface_state_record();

// The record's exception flag; without a record nothing is set and it reads FALSE.
void set_exception_flag();
void clear_exception_flag();
bool exception_flag();

// The name of the host's selected device; empty without a record or device.
std::string selected_device_name();

// Writes the connection settings' trim and partition fields into the record.
void publish_interface_state_fields();

}  // namespace kv::engine
