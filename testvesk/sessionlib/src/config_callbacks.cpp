/*
 * Answers a library's setting reads and writes from one of two sources, chosen anew on each call.
 * A non-empty configuration_file in the session settings takes over completely, and the host's
 * slot is then not called; otherwise the call is forwarded to the slot kept in the session record,
 * if there is one. The read callback uses its buffer in both directions, default in and result
 * out.
 */
#include "config_callbacks.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "export_log.h"
#include "session_ini.h"
#include "session_record.h"
#include "session_settings.h"

namespace kv::sessionlib {
namespace {

// Building a std::string from a null pointer is undefined, so null becomes empty text here.
std::string text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// A size of 0 (or less) has no room even for the NUL: nothing is written.
void copy_into(char* value, std::int32_t size, const std::string& text) {
  if (value == nullptr || size <= 0) return;
  // One place is kept for the NUL: with size 4, "ABCDE" gives count 3 and the buffer ends as "ABC"
  // and the NUL.
  const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(value, text.data(), count);
  value[count] = '\0';
}

std::string file_value(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& default_value) {
  // A lookup without a section or key never reaches the file; the caller gets its default back.
  if (section.empty() || key.empty()) return default_value;
  return read_ini_value(file, section, key).value_or(default_value);
}

void write_file_value(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& value) {
  if (section.empty() || key.empty()) return;
  write_ini_value(file, section, key, value);
}

}  // namespace

void CALLBACK_READ_CONFIG_DATA(const char* section, const char* key, std::int32_t size, char* value) {
  const std::string section_text = text_or_empty(section);
  const std::string key_text = text_or_empty(key);
  const std::string& file = session_settings().configuration_file;
  if (!file.empty()) {
    export_log("MISDIRECT CALLBACK_READ_CONFIG_DATA(" + section_text + "," + key_text + ")");
    // The default is copied out before copy_into overwrites the same buffer. With no usable buffer
    // it is empty and the later copy writes nothing.
    const std::string default_value = value != nullptr && size > 0 ? bounded_text(value, size) : "";
    copy_into(value, size, file_value(file, section_text, key_text, default_value));
    return;
  }
  export_log("CALLBACK_READ_CONFIG_DATA(" + section_text + "," + key_text + ")");
  const kv_read_setting_fn host_read = session_record().host_read_setting;
  // With no host slot the buffer is left alone, so the library keeps the default it passed in.
  if (host_read == nullptr) return;
  export_log("Starting Callback");
  host_read(section, key, size, value);
  export_log("Callback Done");
  export_log("Value = " + (value != nullptr && size > 0 ? bounded_text(value, size) : std::string()));
}

void CALLBACK_WRITE_CONFIG_DATA(const char* section, const char* key, const char* value) {
  const std::string section_text = text_or_empty(section);
  const std::string key_text = text_or_empty(key);
  const std::string value_text = text_or_empty(value);
  const std::string& file = session_settings().configuration_file;
  if (!file.empty()) {
    write_file_value(file, section_text, key_text, value_text);
  } else if (const kv_write_setting_fn host_write = session_record().host_write_setting) {
    // The host gets the original pointers, nulls included; the empty-text copies serve the file
    // and the log.
    host_write(section, key, value);
  }
  export_log("CALLBACK_WRITE_CONFIG_DATA(" + section_text + "," + key_text + ")=" + value_text);
}

}  // namespace kv::sessionlib
