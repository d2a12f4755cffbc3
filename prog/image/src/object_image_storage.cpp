/*
 * Passes the three storage calls on to object_image(), fetched anew each time, so the one static
 * adapter holds no image bytes itself.
 */
#include "kv/prog/object_image_storage.h"

#include "kv/prog/object_image.h"

namespace kv::prog {
namespace {

class ObjectImageStorage final : public ImageStorage {
 public:
  void clear() override { object_image().reset(); }
  void add_byte(std::uint32_t address, std::uint8_t value) override {
    object_image().add_byte(address, value);
  }
  void close() override { object_image().close(); }
};

}  // namespace

ImageStorage& object_image_storage() {
  static ObjectImageStorage storage;
  return storage;
}

}  // namespace kv::prog
