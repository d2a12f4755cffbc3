/*
 * Forwards a menu operation to the host through the callback stored in its interface record, and
 * answers 0 when no record or no callback is set.
 */
#include "kv/host_record_binding.h"
#include "kv/prog/library_services.h"
#include "kv/prog/session_state.h"

namespace kv::prog {

std::int32_t host_menu_operation(menu_command_type operation, std::int32_t item, std::string_view caption,
                                 std::int32_t value, void* context) {
  // The callback gets a pointer to this local copy, which is valid only until the call returns.
  kv_short_string_255 caption_copy{};
  assign(caption_copy, caption);
  const vesk_data_struct* record = interface_record();
  if (record == nullptr || record->field_265 == nullptr) return 0;
  const auto callback = reinterpret_cast<HostMenuCallback>(record->field_265);
  return callback(operation, item, &caption_copy, value, context);
}

}  // namespace kv::prog
