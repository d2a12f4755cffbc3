/*
 * Provides the image storage used until set_image_storage installs another: it counts the bytes of
 * an image, discards them, and logs the count when the image is closed.
 */
#include <string>

#include "kv/prog/image_storage.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::prog {
namespace {

struct DroppedBytes {
  std::uint64_t count = 0;
};

DroppedBytes& dropped() {
  static UnitState<DroppedBytes> s;
  return *s;
}

class UnbuiltImageStorage final : public ImageStorage {
 public:
  // Starts the count again for the next image; close() does not, so two images without a clear
  // between them are counted together.
  void clear() override { dropped().count = 0; }
  void add_byte(std::uint32_t, std::uint8_t) override { ++dropped().count; }
  void close() override {
    debug_log("image storage is not built: " + std::to_string(dropped().count) + " image bytes dropped");
  }
};

// Not unit state: a test's installation ends with its ScopedImageStorage.
SeamSlot<ImageStorage> slot;

}  // namespace

ImageStorage& image_storage() {
  static UnbuiltImageStorage own;
  return slot.in_use(own);
}

ImageStorage* set_image_storage(ImageStorage* storage) { return slot.install(storage); }

}  // namespace kv::prog
