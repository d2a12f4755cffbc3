// Binding of the serial-port library kelvane_serialcm2.so, loaded on the
// first open from the support folder (then the fixed system library
// folders), and the wrappers the programmer protocol calls it through.
// While the library is not loaded the wrappers answer that nothing arrived
// and nothing waits to be sent; RTS and DTR requests are kept until the open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::serial {

inline constexpr const char* kSerialLibraryName = "kelvane_serialcm2.so";

// True once every entry resolved; a failed load is not tried again.
bool load_serial_library();
bool serial_library_loaded();
// Unit end: unloads, and nothing loads the library again.
void finish_serial_library();

void serial_init_port_no_dtr_rts(std::int32_t port, std::int32_t baud, char parity, std::int32_t data_bits,
                                 std::int32_t stop_bits, std::int32_t input_buffer,
                                 std::int32_t output_buffer);
void serial_done_port(std::int32_t port);
// `c` stays as it was when nothing is loaded; the outcome is serial_async_status.
void serial_get_char_timeout(std::uint8_t& c, std::int32_t timeout_ticks);
void serial_put_char(std::uint8_t c);
bool serial_transmitter_empty();
bool serial_char_ready(std::int32_t port);
void serial_flush_input();
void serial_flush_output();
void serial_set_rts(bool on);
void serial_set_dtr(bool on);
bool serial_port_open();
void serial_process();
std::int32_t serial_async_status();

// The bound entry names in binding order.
std::vector<std::string> serial_entry_names();

}  // namespace kv::serial
