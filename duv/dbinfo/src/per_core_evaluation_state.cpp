// The per-core accessors of the evaluation state.
#include "kv/dbinfo/internal/core_instance.h"
#include "kv/dbinfo/per_core.h"

namespace kv::dbinfo {
namespace {

// All accessors below share this one state of the current instance. A value stays until it is set
// again, so an evaluation that leaves a field unset finds what the previous one left there.
internal::EvaluationState& evaluation() { return internal::current_core_instance().evaluation; }

}  // namespace

// The small and large sizes are independent and stored as given, with no range check here.
std::uint8_t get_small_pointer_size() { return evaluation().small_pointer_size; }
void set_small_pointer_size(std::uint8_t size) { evaluation().small_pointer_size = size; }
std::uint8_t get_large_pointer_size() { return evaluation().large_pointer_size; }
void set_large_pointer_size(std::uint8_t size) { evaluation().large_pointer_size = size; }
bool get_symbol_lookup_trace() { return evaluation().symbol_lookup_trace; }
void set_symbol_lookup_trace(bool on) { evaluation().symbol_lookup_trace = on; }
// This flag and the two lookup flags below are stored separately. Setting one does not update the
// others, so code that needs them to agree must set each.
bool get_symbol_out_of_scope() { return evaluation().symbol_out_of_scope; }
void set_symbol_out_of_scope(bool out_of_scope) { evaluation().symbol_out_of_scope = out_of_scope; }
bool get_first_lookup_out_of_scope() { return evaluation().first_lookup_out_of_scope; }
void set_first_lookup_out_of_scope(bool out_of_scope) {
  evaluation().first_lookup_out_of_scope = out_of_scope;
}
bool get_second_lookup_out_of_scope() { return evaluation().second_lookup_out_of_scope; }
void set_second_lookup_out_of_scope(bool out_of_scope) {
  evaluation().second_lookup_out_of_scope = out_of_scope;
}
bool get_argument_is_number() { return evaluation().argument_is_number; }
void set_argument_is_number(bool is_number) { evaluation().argument_is_number = is_number; }
// Kept apart from the map symbol, so the two can point to different records at the same time.
void set_eval_symbol(debug_symbol_record* symbol) { evaluation().symbol = symbol; }
debug_symbol_record* get_map_symbol() { return evaluation().map_symbol; }
void set_map_symbol(debug_symbol_record* symbol) { evaluation().map_symbol = symbol; }
// A plain number whose meaning is not recorded with it; the location kind is a separate field and
// must be set along with it.
std::uint32_t get_eval_location() { return evaluation().location; }
void set_eval_location(std::uint32_t location) { evaluation().location = location; }
// Only the type number changes here. The type record and the type extension are not looked up from
// it, so a caller that changes the type has to set those as well, or they still describe the
// former type.
std::uint32_t get_eval_type() { return evaluation().type; }
void set_eval_type(std::uint32_t type) { evaluation().type = type; }
// The state holds a plain pointer and does not own the extension, so the record that owns it must
// live as long as this is in use.
debug_more_record* get_eval_type_extension() { return evaluation().type_extension; }
void set_eval_type_extension(debug_more_record* extension) { evaluation().type_extension = extension; }
debug_type_record* get_eval_type_record() { return evaluation().type_record; }
void set_eval_type_record(debug_type_record* record) { evaluation().type_record = record; }
void set_eval_location_kind(std::uint8_t kind) { evaluation().location_kind = kind; }
std::uint8_t get_eval_class() { return evaluation().eval_class; }
void set_eval_class(std::uint8_t eval_class) { evaluation().eval_class = eval_class; }
Symbol_display_object_type get_eval_display_kind() { return evaluation().display_kind; }
void set_eval_display_kind(Symbol_display_object_type kind) { evaluation().display_kind = kind; }

}  // namespace kv::dbinfo
