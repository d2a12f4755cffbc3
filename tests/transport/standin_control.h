// The control entries of the stand-in D2XX and driver-kit libraries, reached
// through the same loaded copy the product binds.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kvtest {

class StandinControl {
 public:
  explicit StandinControl(const std::string& path) : handle_(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) throw std::runtime_error("cannot load " + path);
  }
  ~StandinControl() { ::dlclose(handle_); }
  StandinControl(const StandinControl&) = delete;
  StandinControl& operator=(const StandinControl&) = delete;

  template <typename Signature>
  Signature* entry(const char* name) const {
    void* address = ::dlsym(handle_, name);
    if (address == nullptr) throw std::runtime_error(std::string("no entry ") + name);
    return reinterpret_cast<Signature*>(address);
  }

 private:
  void* handle_;
};

struct FakeFtd2xx : StandinControl {
  explicit FakeFtd2xx(const std::string& path = KV_FTD2XX_STANDIN) : StandinControl(path) {
    entry<void()>("kvfake_ftd2xx_reset")();
  }
  void add(const std::string& serial, const std::string& description) const {
    entry<void(const char*, const char*)>("kvfake_ftd2xx_add_device")(serial.c_str(), description.c_str());
  }
  std::string log() const { return entry<const char*()>("kvfake_ftd2xx_log")(); }
  void queue_read(const std::uint8_t* bytes, std::uint32_t n) const {
    entry<void(const std::uint8_t*, std::uint32_t)>("kvfake_ftd2xx_queue_read")(bytes, n);
  }
  std::string written() const {
    std::uint8_t bytes[512];
    const std::uint32_t n =
        entry<std::uint32_t(std::uint8_t*, std::uint32_t)>("kvfake_ftd2xx_written")(bytes, sizeof bytes);
    return std::string(reinterpret_cast<const char*>(bytes), n);
  }
};

}  // namespace kvtest
