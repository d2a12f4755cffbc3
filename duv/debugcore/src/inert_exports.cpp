// Exports that do nothing (their results are their failure values too):
// hosts that bind these names find them.
#include "export_table.h"

using kv::debugcore::kFalse;

KV_EXPORT std::uint32_t get_cycles() { return 0; }
KV_EXPORT std::uint8_t control_cache(std::uint32_t, std::uint32_t) { return kFalse; }
KV_EXPORT void debug_add_low_level_menus() {}
KV_EXPORT std::int32_t HTITSE_Initialize(void*, void*) { return 0; }
KV_EXPORT std::int32_t HTITSE_Close() { return 0; }
KV_EXPORT std::int32_t HTITSE_Enable(std::uint32_t) { return 0; }
KV_EXPORT std::int32_t HTITSE_Update(std::uint32_t, void*, void*) { return 0; }
