// The input dialog over the shared input query.
#include <string>

#include "kv/kvdialogs.h"
#include "kv/prog/support/console_dialogs.h"

namespace kv::prog {

void input_text_dialog(std::string_view caption, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t, bool& nothing_entered, ShortStr255& text) {
  std::string value = text.str();
  nothing_entered = !hostlink::KVInputQuery(true, caption, caption, value);
  text = value;
}

}  // namespace kv::prog
