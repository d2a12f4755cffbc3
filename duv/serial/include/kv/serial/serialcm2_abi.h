// The C entries of the serial-port library kelvane_serialcm2.so, as function
// types in binding order. The library implements each entry with exactly
// this type; the binding resolves them by name. Time-outs of the timed reads
// are counted in 55 ms ticks; port numbers are 1-based.
#pragma once

#include <cstdint>

namespace kv::serialcm2 {

using InitPort_fn = void(std::int32_t port, std::int32_t baud, char parity, std::int32_t data_bits,
                         std::int32_t stop_bits, std::int32_t input_buffer, std::int32_t output_buffer);
using InitPortDontSetDTRRTS_fn = InitPort_fn;
using DonePort_fn = void(std::int32_t port);
using InitTracing_fn = void(std::int32_t entries);
using DumpTrace_fn = void(const char* file_name);
using Getchar_fn = std::uint8_t();
// Sets the async status: 0 when a character came, kTimedOut otherwise.
using GetCharTimeout_fn = void(std::uint8_t* c, std::int32_t timeout_ticks);
using GetStringTimeout_fn = std::int32_t(char* buffer, std::int32_t capacity, std::int32_t timeout_ticks);
using Putstring_fn = void(const char* text);
using dump_encode_file_fn = void(const char* file_name);
using addtraceentry_fn = void(char kind, std::uint8_t c);
using AddTracestring_fn = void(const char* text);
using AddTracestringtime_fn = void(const char* text);
using Putchar_fn = void(std::uint8_t c);
using kdelay_fn = void(std::int32_t ms);
using delay_fn = void(std::int32_t ms);
using Waitdelay_fn = void(std::int32_t ms);
using change_baud_rate_fn = void(std::int32_t baud);
using transmitter_empty_fn = bool();
using charready_fn = bool(std::int32_t port);
using flushinbuffer_fn = void();
using flushoutbuffer_fn = void();
using bufferflush_fn = void();
using DrainoutBuffer_fn = void();
using Sendbreak_fn = void(std::int32_t ms);
using Setrts_fn = void(bool on);
using Setdtr_fn = void(bool on);
using checkdsr_fn = bool();
using checkdtr_fn = bool();
using checkrts_fn = bool();
using checklinebreak_fn = bool();
using getlineerror_fn = std::int32_t();
using GetBlockTimeout_fn = std::int32_t(std::uint8_t* buffer, std::int32_t count, std::int32_t timeout_ticks);
using IsComPortOpen_fn = bool();
using DoProcessCommunications_fn = void();
using wait_for_output_done_fn = void();
using CheckTE_fn = bool();
using receiver_empty_fn = bool();
using checkcts_fn = bool();
using putBlock_fn = void(const std::uint8_t* bytes, std::int32_t count);
using get_comport_baud_fn = std::int32_t();
using get_comport_tracing_fn = bool();
using get_comport_outbuffused_fn = std::int32_t();
using get_comport_stopbits_fn = std::int32_t();
using get_comport_comnumber_fn = std::int32_t();
using set_comport_stopbits_fn = void(std::int32_t stop_bits);
using is_com_component_created_fn = bool();
using set_comdelay_fn = void(std::int32_t ms);
using set_comdelayenter_fn = void(std::int32_t ms);
using set_board_response_multiply_fn = void(std::int32_t factor);
using breakdetected_fn = bool();
using comtrace_fn = void(const char* text);
using AsyncStatus_fn = std::int32_t();
using clear_asyncstatus_fn = void();
using set_asyncstatus_fn = void(std::int32_t status);
using board_response_multiply_fn = std::int32_t();
using Setbreak_fn = void(bool on);
using delay_in_microseconds_with_async_fn = void(std::int32_t microseconds);

// Length of one time-out tick. Callers that hold milliseconds must convert before a timed read:
// passing 250 directly would ask for 250 ticks, or 13.75 seconds. Dividing alone rounds down, and
// a value under 55 ms would become 0 ticks, so the serial line code adds one tick: 40 ms gives 0 +
// 1 = 1 tick, and 110 ms gives 2 + 1 = 3.
inline constexpr std::int32_t kTickMs = 55;
// AsyncStatus values.
inline constexpr std::int32_t kStatusOk = 0;
// Set by GetCharTimeout when no character came in time. That entry returns nothing, so this status
// is the sole sign that the character variable holds no new data. The reply reader asks for it
// after each byte and stops at the first one missing.
inline constexpr std::int32_t kTimedOut = 1;
// A status of its own, apart from a time-out, but the reply reader compares with kStatusOk alone,
// so both end the reply in the same way. A caller that needs to tell them apart must look at the
// status value.
inline constexpr std::int32_t kPortError = 2;

}  // namespace kv::serialcm2
