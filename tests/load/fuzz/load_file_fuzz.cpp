/*
 * Writes a fuzz input to a file named after the process, loads it whole into an emptied database,
 * and traps when the records left behind break a rule of the load.
 */
#include "load_file_fuzz.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "kv/dbinfo/per_core.h"
#include "kv/host_settings.h"
#include "kv/load/load_front_end.h"

namespace kv::load::fuzzing {

bool load_object_file(const std::uint8_t* data, std::size_t size, std::string_view extension) {
  // Built on the first call and then kept, so a process must pass the same extension on later
  // calls.
  static const std::string path =
      get_temp_directory() + "kvload-fuzz-" + std::to_string(::getpid()) + "." + std::string(extension);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  // A file turned down at detection leaves older records standing, which would upset the checks
  // after the load.
  dbinfo::clear_object_records();
  dbinfo::clear_debug_records();
  const bool loaded = load_file(path, load_type::Load_All);
  std::remove(path.c_str());
  // A failed load adds no debug information.
  if (!loaded && dbinfo::get_debug_file_count() != 0) __builtin_trap();
  return loaded;
}

void load_as_file(const std::uint8_t* data, std::size_t size, std::string_view extension) {
  load_object_file(data, size, extension);
  // Every object byte takes two digits of the text.
  if (dbinfo::get_object_byte_count() > size / 2) __builtin_trap();
}

}  // namespace kv::load::fuzzing
