// The information exports: notice, versions, MCU information, features, menus.
#include <cstdint>
#include <string>

#include "export_frame.h"
#include "export_log.h"
#include "kv/sessionlib_api.h"
#include "session_information.h"
#include "session_menus.h"

using namespace kv::sessionlib;

KV_EXPORT const char* copyright() {
  return framed<const char*>({3, Reentry::none}, nullptr, nullptr, [] {
    const char* notice = maker_notice();
    // The log line gets the notice's first character, not the whole text, because notice[0] is a
    // single char.
    export_log(std::string("copyright result = ") + notice[0]);
    return notice;
  });
}

KV_EXPORT std::uint16_t get_API_version() {
  return framed<std::uint16_t>({4, Reentry::none}, 0, 0, [] {
    const std::uint16_t version = Get_API_Version();
    export_log("get_API_version result = " + kv::hex_word(version).str());
    return version;
  });
}

KV_EXPORT std::uint16_t get_sessionlib_version() {
  return framed<std::uint16_t>({5, Reentry::none}, 0, 0, [] {
    const std::uint16_t version = Get_VESK_Version();
    // The log tag differs from the export's name, so search the log for GET_UNITVESK_VERSION to
    // find these calls.
    export_log("GET_UNITVESK_VERSION: result = " + kv::hex_word(version).str());
    return version;
  });
}

KV_EXPORT std::uint8_t get_MCU_info(char* architecture, char* derivative, std::uint16_t* mcu_id,
                                    std::uint32_t* maximum_address, std::uint32_t* page_mask,
                                    std::uint8_t* is_simulator) {
  return framed<std::uint8_t>({35, Reentry::none}, kFalse, kFalse, [&] {
    // The two text buffers are logged as the host filled them, before the call. Each must be
    // readable up to its NUL or for 256 bytes; a null pointer is logged as empty text.
    export_log("get_MCU_info architecture = " + bounded_text(architecture, 256) +
               " derivative = " + bounded_text(derivative, 256));
    // The six pointers are passed on as one aggregate, in the order of the parameters, so a change
    // of order must be made in both places.
    const std::uint8_t answer =
        byte_of(Get_MCU_info({architecture, derivative, mcu_id, maximum_address, page_mask, is_simulator}));
    export_log(std::string("get_MCU_info_architecture result = ") + result_text(answer));
    return answer;
  });
}

KV_EXPORT std::uint8_t FeaturesSupported(std::int32_t feature) {
  return framed<std::uint8_t>({36, Reentry::none}, kFalse, kFalse, [&] {
    // Logged before the query, so the feature number is in the log even when the query throws.
    export_log("FeaturesSupported feature = " + std::to_string(feature));
    const std::uint8_t answer = byte_of(features_supported(feature));
    export_log(std::string("FeaturesSupported result = ") + result_text(answer));
    return answer;
  });
}

// Takes the API lock itself instead of running inside framed. The id goes to the same
// external_menu_selected that drain_host_events uses, but whole, while a queued event is cut to
// its low 20 bits.
KV_EXPORT std::uint8_t menu_selected(std::uint32_t menu_id) {
  kv::ApiLockSection lock;
  export_log("MENU_SELECTED: menu_id = " + std::to_string(menu_id));
  const std::uint8_t answer = byte_of(external_menu_selected(menu_id));
  log_result("MENU_SELECTED", answer);
  return answer;
}
