// The settings a host hands the session through special features before
// start-up: texts are copied and cut to 255 characters, never kept by pointer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::sessionlib {

struct SessionSettings {
  std::string host_note;
  std::string project_identifier = "DefaultProject";
  // When set, the libraries' settings are read from and written to this INI file.
  std::string configuration_file;
  std::uint32_t host_api_level = 0;
  std::uint8_t programming_sequence = 0;
  std::uint8_t run_after_programming = 0;
  // The code enable_test_interface compares with.
  std::uint32_t test_interface_access_code = 0x7E57C0DE;
};

SessionSettings& session_settings();

// Trimmed of codes 0..32, "DefaultProject" when empty, and every character
// that cannot stand in a file name turned into "x".
std::string sanitised_project_identifier(std::string_view text);

// The host's text, cut to 255 characters.
std::string copied_text(const char* text);

}  // namespace kv::sessionlib
