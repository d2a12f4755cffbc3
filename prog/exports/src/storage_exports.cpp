// The image bytes the host hands over. A host may pass a third value (the
// start of the byte's block); it is not read.
#include "kv/prog/image_storage.h"
#include "kv/prog/session_state.h"
#include "prog_guard.h"

using kv::prog::guarded_procedure;

KV_EXPORT void prog_clear_object_info() {
  guarded_procedure("prog_clear_object_info", [] {
    kv::prog::image_storage().clear();
    kv::prog::set_object_data_present(false);
  });
}

KV_EXPORT void prog_add_byte_to_data_storage(std::uint32_t address, std::uint8_t value) {
  guarded_procedure("prog_add_byte_to_data_storage", [&] {
    kv::prog::image_storage().add_byte(address, value);
    kv::prog::set_object_data_present(true);
  });
}

KV_EXPORT void prog_done_adding_bytes_to_storage() {
  guarded_procedure("prog_done_adding_bytes_to_storage", [] { kv::prog::image_storage().close(); });
}
