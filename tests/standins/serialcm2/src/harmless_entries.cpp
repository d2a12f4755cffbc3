// Entries that the programmer protocol does not use. Each is safe to call:
// it changes nothing and answers "nothing there".
#include "export.h"

// The entries here do not touch port(), so they can be called in any order, with or without an
// open port. Their unused parameters must stay: the check after each entry compares its whole
// function type with the binding's at compile time.
SERIALCM2_EXPORT void InitTracing(std::int32_t) {}
SERIALCM2_CHECK_ABI(InitTracing);
SERIALCM2_EXPORT void DumpTrace(const char*) {}
SERIALCM2_CHECK_ABI(DumpTrace);
// The buffer is left untouched, without even a terminator, so the 0 is all that a caller may go
// by.
SERIALCM2_EXPORT std::int32_t GetStringTimeout(char*, std::int32_t, std::int32_t) { return 0; }
SERIALCM2_CHECK_ABI(GetStringTimeout);
SERIALCM2_EXPORT void Putstring(const char*) {}
SERIALCM2_CHECK_ABI(Putstring);
SERIALCM2_EXPORT void dump_encode_file(const char*) {}
SERIALCM2_CHECK_ABI(dump_encode_file);
SERIALCM2_EXPORT void addtraceentry(char, std::uint8_t) {}
SERIALCM2_CHECK_ABI(addtraceentry);
SERIALCM2_EXPORT void AddTracestring(const char*) {}
SERIALCM2_CHECK_ABI(AddTracestring);
SERIALCM2_EXPORT void AddTracestringtime(const char*) {}
SERIALCM2_CHECK_ABI(AddTracestringtime);
// The delays return at once; a caller cannot count on time having passed.
SERIALCM2_EXPORT void kdelay(std::int32_t) {}
SERIALCM2_CHECK_ABI(kdelay);
SERIALCM2_EXPORT void delay(std::int32_t) {}
SERIALCM2_CHECK_ABI(delay);
SERIALCM2_EXPORT void Waitdelay(std::int32_t) {}
SERIALCM2_CHECK_ABI(Waitdelay);
// The speed stays the one given when the port was opened, and get_comport_baud goes on reporting
// that one.
SERIALCM2_EXPORT void change_baud_rate(std::int32_t) {}
SERIALCM2_CHECK_ABI(change_baud_rate);
SERIALCM2_EXPORT void bufferflush() {}
SERIALCM2_CHECK_ABI(bufferflush);
SERIALCM2_EXPORT void DrainoutBuffer() {}
SERIALCM2_CHECK_ABI(DrainoutBuffer);
SERIALCM2_EXPORT void Sendbreak(std::int32_t) {}
SERIALCM2_CHECK_ABI(Sendbreak);
// No modem line is read: the answer is false even right after Setdtr(true) or Setrts(true).
SERIALCM2_EXPORT bool checkdsr() { return false; }
SERIALCM2_CHECK_ABI(checkdsr);
SERIALCM2_EXPORT bool checkdtr() { return false; }
SERIALCM2_CHECK_ABI(checkdtr);
SERIALCM2_EXPORT bool checkrts() { return false; }
SERIALCM2_CHECK_ABI(checkrts);
SERIALCM2_EXPORT bool checklinebreak() { return false; }
SERIALCM2_CHECK_ABI(checklinebreak);
SERIALCM2_EXPORT std::int32_t getlineerror() { return 0; }
SERIALCM2_CHECK_ABI(getlineerror);
SERIALCM2_EXPORT std::int32_t GetBlockTimeout(std::uint8_t*, std::int32_t, std::int32_t) { return 0; }
SERIALCM2_CHECK_ABI(GetBlockTimeout);
SERIALCM2_EXPORT void wait_for_output_done() {}
SERIALCM2_CHECK_ABI(wait_for_output_done);
// Here "nothing there" has to be true: a caller that loops until the transmitter or the receiver
// is empty would never finish on false.
SERIALCM2_EXPORT bool CheckTE() { return true; }
SERIALCM2_CHECK_ABI(CheckTE);
SERIALCM2_EXPORT bool receiver_empty() { return true; }
SERIALCM2_CHECK_ABI(receiver_empty);
SERIALCM2_EXPORT bool checkcts() { return false; }
SERIALCM2_CHECK_ABI(checkcts);
SERIALCM2_EXPORT bool get_comport_tracing() { return false; }
SERIALCM2_CHECK_ABI(get_comport_tracing);
// Does not count the port's pending output; transmitter_empty is the entry that looks at it.
SERIALCM2_EXPORT std::int32_t get_comport_outbuffused() { return 0; }
SERIALCM2_CHECK_ABI(get_comport_outbuffused);
SERIALCM2_EXPORT void set_comport_stopbits(std::int32_t) {}
SERIALCM2_CHECK_ABI(set_comport_stopbits);
SERIALCM2_EXPORT bool is_com_component_created() { return false; }
SERIALCM2_CHECK_ABI(is_com_component_created);
SERIALCM2_EXPORT void set_comdelay(std::int32_t) {}
SERIALCM2_CHECK_ABI(set_comdelay);
SERIALCM2_EXPORT void set_comdelayenter(std::int32_t) {}
SERIALCM2_CHECK_ABI(set_comdelayenter);
SERIALCM2_EXPORT void set_board_response_multiply(std::int32_t) {}
SERIALCM2_CHECK_ABI(set_board_response_multiply);
SERIALCM2_EXPORT bool breakdetected() { return false; }
SERIALCM2_CHECK_ABI(breakdetected);
// The status that AsyncStatus reports is left alone by this entry and the next.
SERIALCM2_EXPORT void clear_asyncstatus() {}
SERIALCM2_CHECK_ABI(clear_asyncstatus);
SERIALCM2_EXPORT void set_asyncstatus(std::int32_t) {}
SERIALCM2_CHECK_ABI(set_asyncstatus);
// 1 is the neutral factor: a time multiplied by it stays the same, whatever
// set_board_response_multiply was given.
SERIALCM2_EXPORT std::int32_t board_response_multiply() { return 1; }
SERIALCM2_CHECK_ABI(board_response_multiply);
SERIALCM2_EXPORT void Setbreak(bool) {}
SERIALCM2_CHECK_ABI(Setbreak);
SERIALCM2_EXPORT void delay_in_microseconds_with_async(std::int32_t) {}
SERIALCM2_CHECK_ABI(delay_in_microseconds_with_async);
