// The check-list query through the host.
#include <string>
#include <vector>

#include "kv/javalink.h"
#include "kv/kvdialogs.h"
#include "kv/unit_state.h"

namespace kv::hostlink {
namespace {

struct ChecklistState {
  std::uint8_t last_result = 0;
};

ChecklistState& checklist_state() {
  static UnitState<ChecklistState> state;
  return *state;
}

// "T" (still marked) or "F", then the item's text.
std::vector<std::string> collect_items(const ChecklistItemSource& source, std::uint16_t count) {
  std::vector<std::string> items;
  for (std::int32_t i = 1; i <= count; ++i) {
    ShortStr255 text;
    bool checked = true;
    if (source.item) source.item(i, text, checked);
    items.push_back((checked ? "T" : "F") + text);
  }
  return items;
}

}  // namespace

void host_checklist_query(const ChecklistItemSource& source, std::uint16_t count, std::string_view caption,
                          std::uint16_t& answer) {
  answer = 0;
  try {
    // Items are gathered before the request is begun because source.item is the caller's code: a
    // dialog it raised through the host would overwrite the shared request buffer.
    const std::vector<std::string> items = collect_items(source, count);
    javalink_begin_request();
    javalink_put_word(1);
    javalink_put_word(1);
    javalink_put_long(source.identification);
    javalink_put_string(caption);
    javalink_put_word(count);
    // Items too many for the buffer make the transmit refuse the request, and the answer stays 0.
    for (const std::string& item : items) javalink_put_string(item);
    std::uint16_t word = 0;
    std::uint8_t result = 0;
    // Both values must be read before either is stored, so a short reply leaves answer at 0 and
    // the previous last_result in place.
    if (!KV_Javalink_Transmit() || !javalink_get_word(word) || !javalink_get_byte(result)) return;
    answer = word;
    checklist_state().last_result = result;
  } catch (...) {
    answer = 0;
  }
}

// Still the result of an earlier query when the latest one failed; 0 before the first answer.
std::uint8_t last_checklist_result() { return checklist_state().last_result; }

}  // namespace kv::hostlink
