/*
 * Loads an object file into the object-data list through a replaceable loader, held in one shared
 * pointer that starts as null. A load clears the list and the run state, lets the loader fill the
 * list, then sets the cursor on the first record and takes the byte total.
 */
#include "kv/probe/object_file_loader.h"

#include <string>

#include "image_reader_state.h"
#include "kv/dbinfo/per_core.h"
#include "kv/host_services.h"
#include "kv/probe/firmware_image.h"
#include "kv/trace_log.h"

namespace kv::probe {
namespace {

ObjectFileLoader*& installed_loader() {
  static ObjectFileLoader* loader = nullptr;
  return loader;
}

class SRecordTextLoader final : public ObjectFileLoader {
 public:
  bool load_object_data(std::string_view path) override { return load_srecord_text_file(path); }
};

}  // namespace

ObjectFileLoader* object_file_loader() { return installed_loader(); }

// The loader is not owned and must outlive its installation; the returned one lets a caller
// restore it.
ObjectFileLoader* set_object_file_loader(ObjectFileLoader* loader) {
  ObjectFileLoader* previous = installed_loader();
  installed_loader() = loader;
  return previous;
}

ObjectFileLoader& srecord_text_loader() {
  static SRecordTextLoader loader;
  return loader;
}

bool load_object_file_to_list(std::string_view path) {
  dbinfo::clear_object_records();
  auto& s = probe_detail::object_run_state();
  probe_detail::start_object_runs();
  ObjectFileLoader* loader = object_file_loader();
  bool loaded = false;
  if (!valid_file_exists(path))
    debug_log("Object file " + std::string(path) + " does not exist");
  else if (loader == nullptr)
    debug_log("No object-file loader: " + std::string(path) + " not loaded");
  else
    loaded = loader->load_object_data(path);
  // A loader may fail after storing some records, and a partial image must not remain.
  if (!loaded) dbinfo::clear_object_records();
  s.run_length = 0;
  s.next_expected.reset();
  firmware_first_object_record();
  s.total = dbinfo::get_object_byte_count();
  return loaded;
}

}  // namespace kv::probe
