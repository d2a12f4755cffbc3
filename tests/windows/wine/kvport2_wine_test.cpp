// The port I/O kit unit through advapi32 and our kit library under wine:
// the kit's service key in the prefix's registry and the LPT bases.
#include <windows.h>

#include <gtest/gtest.h>

#include "kv/parport/install_consent.h"
#include "kv/parport/kvport2.h"
#include "kv/unit_state.h"
#include "wine_files.h"

namespace kvtest {
namespace {

namespace pp = kv::parport;

constexpr const char* kKitKey = "SYSTEM\\CurrentControlSet\\Services\\VICHW11";

// Gives nothing when the value is missing, has another type or is longer than four bytes, since
// the query then fails for lack of room.
std::optional<DWORD> read_number(HKEY key, const char* name) {
  DWORD value = 0, size = sizeof value, type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD)
    return std::nullopt;
  return value;
}

std::optional<std::string> read_text(HKEY key, const char* name) {
  char value[256] = {};
  // One byte less than the zeroed buffer is offered, so the text ends in a zero even if the
  // registry holds it without one. An empty text comes back as "", distinct from a missing value.
  DWORD size = sizeof value - 1, type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return std::nullopt;
  return std::string(value);
}

class Kvport2UnderWine : public ::testing::Test {
 protected:
  Kvport2UnderWine() {
    kv::reset_all_units();
    // Clears what an earlier run may have left; the call fails harmlessly when there is no key.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKitKey);
    pp::set_driver_install_allowed(true);
  }
  ~Kvport2UnderWine() override {
    kv::reset_all_units();
    // The handle is closed before the key is deleted, because Windows keeps a deleted key until
    // its last handle is closed.
    if (key_ != nullptr) RegCloseKey(key_);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKitKey);
  }

  // Opens the key on first use and keeps the handle for the fixture's destructor to close. A
  // failed open is not remembered, so a later call tries again.
  HKEY kit_key() {
    if (key_ == nullptr &&
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKitKey, 0, KEY_ALL_ACCESS, &key_) != ERROR_SUCCESS)
      key_ = nullptr;
    return key_;
  }

  // The kit of our own beside this program, loaded already, told what it finds.
  static void configure_kit(bool active, std::vector<std::uint16_t> bases) {
    // Loading by full path gives the copy beside this program, or one more reference to it if it
    // is loaded. The reference is never given back, so the kit and its count of creations stay for
    // `kits_created`.
    HMODULE kit = LoadLibraryA((program_folder() + "tvichw32.dll").c_str());
    ASSERT_NE(kit, nullptr);
    using Configure = void(int, const std::uint16_t*, int);
    auto* configure = reinterpret_cast<Configure*>(
        reinterpret_cast<void*>(GetProcAddress(kit, "kvfake_port_io_kit_configure")));
    configure(active ? 1 : 0, bases.data(), static_cast<int>(bases.size()));
  }
  // Finds the kit by its bare name among the loaded modules, so it must be loaded first, as
  // `configure_kit` does. The count is a running total; tests compare it with an earlier reading.
  static int kits_created() {
    using Created = int();
    return reinterpret_cast<Created*>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("tvichw32.dll"), "kvfake_port_io_kit_created")))();
  }

 private:
  HKEY key_ = nullptr;
};

TEST_F(Kvport2UnderWine, ServiceKeyIsWrittenOnceWithItsTypes) {
  pp::kvport2_register_kit_service();
  ASSERT_NE(kit_key(), nullptr);
  EXPECT_EQ(read_number(kit_key(), "ErrorControl"), 1u);
  EXPECT_EQ(read_number(kit_key(), "Type"), 1u);
  EXPECT_EQ(read_number(kit_key(), "Start"), 2u);
  EXPECT_EQ(read_text(kit_key(), "Group"), "Extended Base");
  EXPECT_EQ(read_text(kit_key(), "Parameters"), "");
  EXPECT_EQ(read_text(kit_key(), "DeviceDesc"), read_text(kit_key(), "DisplayName"));
  EXPECT_EQ(read_text(kit_key(), "Service"), "vichw11");

  // Start was written as 2, so 3 serves as a mark: if the second call wrote the key again, it
  // would be 2.
  const DWORD start = 3;
  RegSetValueExA(kit_key(), "Start", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&start), sizeof start);
  pp::kvport2_register_kit_service();
  EXPECT_EQ(read_number(kit_key(), "Start"), 3u) << "a key with its group is not rewritten";
}

TEST_F(Kvport2UnderWine, ServiceKeyIsNotCreatedWithoutAYes) {
  pp::set_driver_install_allowed(false);
  pp::kvport2_register_kit_service();
  EXPECT_EQ(kit_key(), nullptr);
}

TEST_F(Kvport2UnderWine, KitReportsItsLptBases) {
  // Reading the bases has to work without the yes, which the tests above tie to writing the
  // service key.
  pp::set_driver_install_allowed(false);
  configure_kit(true, {0x378, 0x3BC});
  const int created = kits_created();
  pp::LptBases bases{};
  // Filled with 1, so the zero expected in the third place shows that unused entries are cleared,
  // not left alone.
  bases.fill(1);
  ASSERT_TRUE(pp::kvport2_read_lpt_bases(bases));
  EXPECT_EQ(bases[0], 0x378);
  EXPECT_EQ(bases[1], 0x3BC);
  EXPECT_EQ(bases[2], 0);
  pp::kvport2_close();

  // The first kit was closed above, so this read creates a second one and finds it inactive. It
  // fails and clears the bases. The next read fails on the same kit, which makes two creations for
  // three reads.
  configure_kit(false, {0x378});
  EXPECT_FALSE(pp::kvport2_read_lpt_bases(bases));
  EXPECT_EQ(bases[0], 0);
  EXPECT_FALSE(pp::kvport2_read_lpt_bases(bases));
  EXPECT_EQ(kits_created(), created + 2) << "one kit per successful read, the inactive one kept";
}

}  // namespace
}  // namespace kvtest
