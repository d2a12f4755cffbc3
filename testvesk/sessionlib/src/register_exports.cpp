// Registers and breakpoints: framed calls of the forwarding routines.
#include <cstdint>

#include "export_frame.h"
#include "export_log.h"
#include "kv/kstring.h"
#include "kv/session/forwarding.h"
#include "kv/sessionlib_api.h"

using namespace kv::sessionlib;
namespace fw = kv::session;

// The lambda captures the parameters by reference, so it has to run before the export returns.
// That holds for each export here.
KV_EXPORT std::uint8_t get_register(std::uint32_t number, std::uint32_t* value) {
  return framed<std::uint8_t>({12, Reentry::check, "GET_REGISTER"}, kFalse, kFalse, [&] {
    const std::uint8_t answer = fw::forward_get_register(number, value);
    // Logged after the call, since only then does the value hold the register's content. A null
    // pointer is logged as 0 instead of being read.
    export_log("GET_REGISTER: num_reg = " + kv::hex_text(number, 8) +
               " reg = " + kv::hex_text(value != nullptr ? *value : 0, 8));
    log_result("GET_REGISTER", answer);
    return answer;
  });
}

KV_EXPORT std::uint8_t set_register(std::uint32_t number, std::uint32_t value) {
  return framed<std::uint8_t>({13, Reentry::check, "SET_REGISTER"}, kFalse, kFalse, [&] {
    // The arguments are known beforehand, so they are logged first and the log shows the request
    // even if the forwarded call does not come back.
    export_log("SET_REGISTER: num_reg = " + kv::hex_text(number, 8) + " reg = " + kv::hex_text(value, 8));
    const std::uint8_t answer = fw::forward_set_register(number, value);
    log_result("SET_REGISTER", answer);
    return answer;
  });
}

// The access tags are passed on unchanged and appear in the log, as the register number alone does
// not describe the request.
KV_EXPORT std::uint8_t get_mcu_register(std::uint32_t access, std::uint32_t number, std::uint32_t* value) {
  return framed<std::uint8_t>({812, Reentry::check, "GET_mcu_register"}, kFalse, kFalse, [&] {
    const std::uint8_t answer = fw::forward_get_mcu_register(access, number, value);
    export_log("get_mcu_register: register_access_tags = " + kv::hex_text(access, 8) + " num_reg = " +
               kv::hex_text(number, 8) + " reg_value = " + kv::hex_text(value != nullptr ? *value : 0, 8));
    // The result gets its own indented line through result_text, where the plain register exports
    // use log_result.
    export_log("                  result = " + result_text(answer));
    return answer;
  });
}

KV_EXPORT std::uint8_t set_mcu_register(std::uint32_t access, std::uint32_t number, std::uint32_t value) {
  return framed<std::uint8_t>({813, Reentry::check, "set_mcu_register"}, kFalse, kFalse, [&] {
    // Forwarded before anything is logged, the reverse of set_register: if this call does not
    // return, the body has left no line with its arguments.
    const std::uint8_t answer = fw::forward_set_mcu_register(access, number, value);
    export_log("set_mcu_register: register_access_tags = " + kv::hex_text(access, 8) +
               " num_reg = " + kv::hex_text(number, 8) + " reg_value = " + kv::hex_text(value, 8));
    export_log("                  result = " + result_text(answer));
    return answer;
  });
}

KV_EXPORT std::uint8_t set_breakpoint(std::uint32_t address) {
  return framed<std::uint8_t>({33, Reentry::check, "SET_BREAKPOINT"}, kFalse, kFalse, [&] {
    // The address goes to the log before the call, so a breakpoint request that hangs can still be
    // identified.
    export_log("SET_BREAKPOINT: addr = " + kv::hex_text(address, 8));
    const std::uint8_t answer = fw::forward_set_breakpoint(address);
    log_result("SET_BREAKPOINT", answer);
    return answer;
  });
}

// Mirrors set_breakpoint step by step; the frame number and name are what tell the two apart in
// the frame, so they must stay distinct.
KV_EXPORT std::uint8_t rem_breakpoint(std::uint32_t address) {
  return framed<std::uint8_t>({34, Reentry::check, "REM_BREAKPOINT"}, kFalse, kFalse, [&] {
    export_log("REM_BREAKPOINT: addr = " + kv::hex_text(address, 8));
    const std::uint8_t answer = fw::forward_rem_breakpoint(address);
    log_result("REM_BREAKPOINT", answer);
    return answer;
  });
}
