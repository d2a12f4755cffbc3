// The wrappers of the serial-port library's entries that this library adds
// to the shared ones of kv/serial/serial_library.h. Each calls the entry of
// the same name with its arguments as they are; without the library each
// calls nothing and answers its fixed value. The four that set up the port
// or its timing load the library first. The input and output flushes are
// the shared serial_flush_input and serial_flush_output; the timed reads
// stop at their count or time-out, as the library's entries do.
#pragma once

#include <cstdint>
#include <string>

namespace kv::prog {

bool serial_init_port(std::int32_t port, std::int32_t baud, char parity, std::int32_t data_bits,
                      std::int32_t stop_bits, std::int32_t input_buffer, std::int32_t output_buffer);
void serial_init_tracing(std::int32_t entries);
void serial_dump_trace(const std::string& file_name);
// `c` stays as it was without the library.
void serial_getchar(std::uint8_t& c);
std::int32_t serial_get_string_timeout(char* buffer, std::int32_t capacity, std::int32_t timeout_ticks);
void serial_putstring(const std::string& text);
void serial_dump_encode_file(const std::string& file_name);
void serial_add_trace_entry(char kind, std::uint8_t c);
void serial_add_trace_string(const std::string& text);
void serial_add_trace_string_time(const std::string& text);
void serial_buffer_flush();
void serial_send_break(std::int32_t ms);
std::int32_t serial_get_line_error();
std::int32_t serial_get_block_timeout(std::uint8_t* buffer, std::int32_t count, std::int32_t timeout_ticks);
std::int32_t serial_put_block(const std::uint8_t* bytes, std::int32_t count);
std::int32_t get_comport_baud();
std::int32_t serial_get_outbuf_used();
std::int32_t serial_get_stop_bits();
std::int32_t serial_get_com_number();
void serial_set_comdelay(std::int32_t ms);
void serial_set_comdelay_enter(std::int32_t ms);
void serial_set_board_response_multiply(std::int32_t factor);
void serial_clear_async_status();
std::int32_t serial_board_response_multiply();
void serial_set_break(bool on);

}  // namespace kv::prog
