// Start and end of a programming session on the real transports: the port
// list, the connection settings, the banner, the port driver of the chosen
// port (a USB probe is opened here) and a fresh command table.
#pragma once

#include <string>

#include "kv/host_records.h"

namespace kv::prog {

// What prog_init_interface writes into the host's record: "ARM", 0xFFFFFFFF
// at 257, 0 at 261 and the architecture ARCHARM.
void prepare_interface_record(vesk_data_struct& record);
// The device settings of the record's device, through the session-start seam.
void apply_device_settings(const vesk_data_struct& record);
void start_programming_session();
// The open probe and the USB links closed (the FTDI library unloaded) and
// the port list invalidated, so the next start enumerates the probes again.
void end_programming_session();

void load_connection_information();
void save_connection_information();

// The banner line written at start-up.
std::string product_banner();

}  // namespace kv::prog
