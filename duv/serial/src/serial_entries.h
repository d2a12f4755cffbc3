// The entry table of kelvane_serialcm2.so, in binding order.
#pragma once

#include "kv/dyn_lib.h"
#include "kv/serial/serialcm2_abi.h"

namespace kv::serial::serial_detail {

namespace abi = kv::serialcm2;

// Each member hands itself to the table base together with its entry name. Members are initialised
// in declaration order, so the order of these lines is the binding order, and moving one changes
// the order of the listed names. The name must match the library's entry in spelling and case, and
// the type must match too, because a lookup by name cannot check it. Loading succeeds once every
// entry resolves, so one wrong name makes the whole library unusable. The extra argument on
// entries that return something is the answer used without the library.
struct SerialEntries : DynTable {
  DynEntry<abi::InitPort_fn> InitPort{*this, "InitPort"};
  // Same parameter list as InitPort. The serial open relies on this one, so that opening the port
  // does not pulse the lines that restart a programmer.
  DynEntry<abi::InitPortDontSetDTRRTS_fn> InitPortDontSetDTRRTS{*this, "InitPortDontSetDTRRTS"};
  DynEntry<abi::DonePort_fn> DonePort{*this, "DonePort"};
  DynEntry<abi::InitTracing_fn> InitTracing{*this, "InitTracing"};
  DynEntry<abi::DumpTrace_fn> DumpTrace{*this, "DumpTrace"};
  // The fallback 0 is also a valid character, so the value alone does not show that something was
  // received.
  DynEntry<abi::Getchar_fn> Getchar{*this, "Getchar", 0};
  // Returns nothing and so has no fallback; the outcome is read through AsyncStatus afterwards.
  DynEntry<abi::GetCharTimeout_fn> GetCharTimeout{*this, "GetCharTimeout"};
  DynEntry<abi::GetStringTimeout_fn> GetStringTimeout{*this, "GetStringTimeout", 0};
  DynEntry<abi::Putstring_fn> Putstring{*this, "Putstring"};
  DynEntry<abi::dump_encode_file_fn> dump_encode_file{*this, "dump_encode_file"};
  DynEntry<abi::addtraceentry_fn> addtraceentry{*this, "addtraceentry"};
  DynEntry<abi::AddTracestring_fn> AddTracestring{*this, "AddTracestring"};
  DynEntry<abi::AddTracestringtime_fn> AddTracestringtime{*this, "AddTracestringtime"};
  DynEntry<abi::Putchar_fn> Putchar{*this, "Putchar"};
  DynEntry<abi::kdelay_fn> kdelay{*this, "kdelay"};
  DynEntry<abi::delay_fn> delay{*this, "delay"};
  DynEntry<abi::Waitdelay_fn> Waitdelay{*this, "Waitdelay"};
  DynEntry<abi::change_baud_rate_fn> change_baud_rate{*this, "change_baud_rate"};
  // True without the library, as nothing waits to be sent. A loop that waits for the transmitter
  // to drain, as the programmer reset does, then ends at once.
  DynEntry<abi::transmitter_empty_fn> transmitter_empty{*this, "transmitter_empty", true};
  // False without the library, so a caller does not go on to read or flush input that cannot
  // exist.
  DynEntry<abi::charready_fn> charready{*this, "charready", false};
  DynEntry<abi::flushinbuffer_fn> flushinbuffer{*this, "flushinbuffer"};
  DynEntry<abi::flushoutbuffer_fn> flushoutbuffer{*this, "flushoutbuffer"};
  DynEntry<abi::bufferflush_fn> bufferflush{*this, "bufferflush"};
  DynEntry<abi::DrainoutBuffer_fn> DrainoutBuffer{*this, "DrainoutBuffer"};
  DynEntry<abi::Sendbreak_fn> Sendbreak{*this, "Sendbreak"};
  DynEntry<abi::Setrts_fn> Setrts{*this, "Setrts"};
  DynEntry<abi::Setdtr_fn> Setdtr{*this, "Setdtr"};
  DynEntry<abi::checkdsr_fn> checkdsr{*this, "checkdsr", false};
  DynEntry<abi::checkdtr_fn> checkdtr{*this, "checkdtr", false};
  DynEntry<abi::checkrts_fn> checkrts{*this, "checkrts", false};
  DynEntry<abi::checklinebreak_fn> checklinebreak{*this, "checklinebreak", false};
  DynEntry<abi::getlineerror_fn> getlineerror{*this, "getlineerror", 0};
  DynEntry<abi::GetBlockTimeout_fn> GetBlockTimeout{*this, "GetBlockTimeout", 0};
  // False without the library, which lets the serial open treat a failed load like a port that did
  // not open.
  DynEntry<abi::IsComPortOpen_fn> IsComPortOpen{*this, "IsComPortOpen", false};
  DynEntry<abi::DoProcessCommunications_fn> DoProcessCommunications{*this, "DoProcessCommunications"};
  DynEntry<abi::wait_for_output_done_fn> wait_for_output_done{*this, "wait_for_output_done"};
  // Like transmitter_empty, true means nothing is pending; receiver_empty below follows the same
  // rule for input, the reverse sense of charready.
  DynEntry<abi::CheckTE_fn> CheckTE{*this, "CheckTE", true};
  DynEntry<abi::receiver_empty_fn> receiver_empty{*this, "receiver_empty", true};
  DynEntry<abi::checkcts_fn> checkcts{*this, "checkcts", false};
  DynEntry<abi::putBlock_fn> putBlock{*this, "putBlock"};
  DynEntry<abi::get_comport_baud_fn> get_comport_baud{*this, "get_comport_baud", 0};
  DynEntry<abi::get_comport_tracing_fn> get_comport_tracing{*this, "get_comport_tracing", false};
  DynEntry<abi::get_comport_outbuffused_fn> get_comport_outbuffused{*this, "get_comport_outbuffused", 0};
  DynEntry<abi::get_comport_stopbits_fn> get_comport_stopbits{*this, "get_comport_stopbits", 0};
  DynEntry<abi::get_comport_comnumber_fn> get_comport_comnumber{*this, "get_comport_comnumber", 0};
  DynEntry<abi::set_comport_stopbits_fn> set_comport_stopbits{*this, "set_comport_stopbits"};
  DynEntry<abi::is_com_component_created_fn> is_com_component_created{*this, "is_com_component_created",
                                                                      false};
  DynEntry<abi::set_comdelay_fn> set_comdelay{*this, "set_comdelay"};
  DynEntry<abi::set_comdelayenter_fn> set_comdelayenter{*this, "set_comdelayenter"};
  DynEntry<abi::set_board_response_multiply_fn> set_board_response_multiply{*this,
                                                                            "set_board_response_multiply"};
  DynEntry<abi::breakdetected_fn> breakdetected{*this, "breakdetected", false};
  DynEntry<abi::comtrace_fn> comtrace{*this, "comtrace"};
  // Holds the outcome of the last timed read, so it must be read before another call that may
  // change it.
  DynEntry<abi::AsyncStatus_fn> AsyncStatus{*this, "AsyncStatus", 0};
  DynEntry<abi::clear_asyncstatus_fn> clear_asyncstatus{*this, "clear_asyncstatus"};
  DynEntry<abi::set_asyncstatus_fn> set_asyncstatus{*this, "set_asyncstatus"};
  DynEntry<abi::board_response_multiply_fn> board_response_multiply{*this, "board_response_multiply", 0};
  DynEntry<abi::Setbreak_fn> Setbreak{*this, "Setbreak"};
  DynEntry<abi::delay_in_microseconds_with_async_fn> delay_in_microseconds_with_async{
      *this, "delay_in_microseconds_with_async"};
};

}  // namespace kv::serial::serial_detail
