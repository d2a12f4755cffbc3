// Ordinary object files into the object-data list, for probe firmware that
// comes as a plain object file rather than a stored image. The loader is the
// debug information's object-file front end; until that exists the debug
// library's assembly installs the loader of plain S-record text.
#pragma once

#include <string_view>

namespace kv::probe {

class ObjectFileLoader {
 public:
  virtual ~ObjectFileLoader() = default;
  // Fills the emptied object-data list from the file; false when its format
  // is not known or it cannot be read.
  virtual bool load_object_data(std::string_view path) = 0;
};

// nullptr when none is installed; like the writers, not unit state.
ObjectFileLoader* object_file_loader();
// Returns the previous loader.
ObjectFileLoader* set_object_file_loader(ObjectFileLoader* loader);

class ScopedObjectFileLoader {
 public:
  explicit ScopedObjectFileLoader(ObjectFileLoader& loader) : previous_(set_object_file_loader(&loader)) {}
  ~ScopedObjectFileLoader() { set_object_file_loader(previous_); }
  ScopedObjectFileLoader(const ScopedObjectFileLoader&) = delete;
  ScopedObjectFileLoader& operator=(const ScopedObjectFileLoader&) = delete;

 private:
  ObjectFileLoader* previous_;
};

// S-record text in clear, every line checked as in a stored image.
ObjectFileLoader& srecord_text_loader();

// The list cleared, then the file through the installed loader; false
// without a loader, for a missing file or a load that failed (the list is
// then empty).
bool load_object_file_to_list(std::string_view path);

}  // namespace kv::probe
