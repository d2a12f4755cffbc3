// usbmanager.dll loaded by a host program, with our USB driver kit library
// under the kit's file name: the table walk, the forwarding of every
// argument, the answers before and after a failed WDU_Init, where the kit is
// loaded from, the exports' ordinals and the version resource.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kv/transport/wdapi_abi.h"
#include "wine_files.h"

namespace kvtest {
namespace {

using Init_Fn = std::uint32_t(void** handle_out, void* match_tables, std::uint32_t count, void* event_table,
                              std::uint32_t options);
// The answer expected whenever no usable kit is loaded: before WDU_Init, when no kit file is
// found, and when the kit lacks a required entry.
constexpr std::uint32_t kNoLibrary = 0x1234BEEF;

// One copy of usbmanager.dll in a folder of its own, loaded fresh.
class UsbManagerCopy {
 public:
  // `kit`: the stand-in variant put beside it, none when empty.
  explicit UsbManagerCopy(const std::string& kit) : folder_(new_folder("usbmanager")) {
    // A new folder gives the DLL a new path, so Windows loads it as a module of its own with fresh
    // state, and no failure kept by an earlier copy carries over.
    copy_file(program_folder() + "usbmanager.dll", folder_ + "usbmanager.dll");
    if (!kit.empty())
      copy_file(program_folder() + "usbkit-" + kit + "\\kvusb64bin64os.dll", folder_ + "kvusb64bin64os.dll");
    // Set before the DLL is loaded, so the name is in place whenever the kit comes in. The
    // variable belongs to the whole process, so a later copy redirects it to its own journal.
    SetEnvironmentVariableA("KVFAKE_USB_KIT_JOURNAL", journal_path().c_str());
    module_ = LoadLibraryA((folder_ + "usbmanager.dll").c_str());
    EXPECT_NE(module_, nullptr) << GetLastError();
  }
  ~UsbManagerCopy() {
    // Unloads the DLL only; the folder and its journal stay on disk.
    if (module_ != nullptr) FreeLibrary(module_);
  }

  template <typename Function>
  Function* entry(const char* name) const {
    // The caller supplies the function type, and nothing checks it against the export.
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

  std::uint32_t init(void** handle) const {
    // The 2 and 7 have no effect on the answer here; they turn up in the journal as "WDU_Init 2
    // 7", which shows that they were passed on.
    return entry<Init_Fn>("WDU_Init")(handle, nullptr, 2, nullptr, 7);
  }
  std::uint32_t bulk(WD_HANDLE device, std::uint8_t* buffer, WD_DWORD* moved) const {
    // The values differ enough to be told apart in the journal, where 0x81 appears as 129 and 0x40
    // as 64. The buffer and the count pointer are not written there.
    return entry<WDU_TransferBulk_Fn>("WDU_TransferBulk")(device, 0x81, 1, 0x40, buffer, 64, moved, 1500);
  }

  std::string journal_path() const { return folder_ + "journal.txt"; }
  std::vector<std::string> journal() const {
    std::vector<std::string> lines;
    std::string text = read_text_file(journal_path());
    // Takes the text between line ends, so a last line without one is dropped. A journal that
    // doesn't exist yet reads as empty text and gives no lines.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }

  HMODULE module() const { return module_; }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  HMODULE module_ = nullptr;
};

using Journal = std::vector<std::string>;

TEST(UsbManagerUnderWine, FirstEntryLoadsTheKitAndEveryCallIsForwarded) {
  const UsbManagerCopy manager("accepts");
  std::uint8_t buffer[64] = {};
  WD_DWORD moved = 0;
  EXPECT_EQ(manager.bulk(nullptr, buffer, &moved), kNoLibrary) << "nothing succeeds before WDU_Init";
  EXPECT_EQ(moved, 0u);
  EXPECT_EQ(manager.entry<Stat2Str_Fn>("Stat2Str")(0), nullptr);
  // An empty journal, without even "attach", shows that the calls above didn't load the kit.
  EXPECT_TRUE(manager.journal().empty());

  void* device = nullptr;
  ASSERT_EQ(manager.init(&device), 0u);
  EXPECT_EQ(device, reinterpret_cast<void*>(0x5EED));
  EXPECT_EQ(manager.journal(), (Journal{"attach", "WD_DriverName kelvanewindrvr", "WDU_Init 2 7 -> 0"}));

  EXPECT_EQ(manager.bulk(device, buffer, &moved), 0x77u);
  EXPECT_EQ(moved, 64u);
  EXPECT_EQ(buffer[0], 0xA5);
  EXPECT_EQ(buffer[63], 0xA5);
  const std::string transfer = manager.journal().back();
  // In the 64-bit Windows calling convention the first four arguments travel in registers and the
  // rest on the stack, so this line checks both ways.
  EXPECT_EQ(transfer, "WDU_TransferBulk 5EED 129 1 64 64 1500") << "every argument, the stacked ones too";
  EXPECT_STREQ(manager.entry<Stat2Str_Fn>("Stat2Str")(0), "kit success");
  manager.entry<WDU_Uninit_Fn>("WDU_Uninit")(device);
  EXPECT_EQ(manager.journal().back(), "WDU_Uninit 5EED");

  ASSERT_EQ(manager.init(&device), 0u);
  EXPECT_EQ(manager.journal().back(), "WDU_Init 2 7 -> 0") << "no new load, no driver name";
  // The six lines are the attach, the driver name, the first init, the transfer, the uninit and
  // the second init. Stat2Str leaves no line.
  EXPECT_EQ(manager.journal().size(), 6u);
}

TEST(UsbManagerUnderWine, TheTableWalkWithEachKitVariant) {
  struct Case {
    std::string kit;
    std::uint32_t answer;
    Journal journal;
  };
  // A failed WDU_Init unloads the kit, loads it again and tries once more, this time without
  // naming the driver. The "fails" kit answers 536870922 and then 536870923, and the caller gets
  // the second, 0x2000000B. A kit without the driver name entry goes straight to init, and one
  // without a required entry is attached but never called.
  const std::vector<Case> cases = {
      {"rejects-driver-name",
       0,
       {"attach", "WD_DriverName kelvanewindrvr", "WDU_Init 2 7 -> 536870933", "detach", "attach",
        "WDU_Init 2 7 -> 0"}},
      {"fails",
       0x2000000B,
       {"attach", "WD_DriverName kelvanewindrvr", "WDU_Init 2 7 -> 536870922", "detach", "attach",
        "WDU_Init 2 7 -> 536870923", "detach"}},
      {"without-driver-name", 0, {"attach", "WDU_Init 2 7 -> 0"}},
      {"without-streams", 0, {"attach", "WD_DriverName kelvanewindrvr", "WDU_Init 2 7 -> 0"}},
      {"without-required", kNoLibrary, {"attach"}},
  };
  for (const Case& c : cases) {
    const UsbManagerCopy manager(c.kit);
    void* device = nullptr;
    EXPECT_EQ(manager.init(&device), c.answer) << c.kit;
    EXPECT_EQ(manager.journal(), c.journal) << c.kit;
    // Only failures go on from here: a second init and a transfer must both repeat the stored
    // answer, and the unchanged journal shows that neither reached the kit.
    if (c.answer == 0) continue;
    EXPECT_EQ(manager.init(&device), c.answer) << c.kit << ": the failure stays";
    std::uint8_t buffer[64];
    WD_DWORD moved = 0;
    EXPECT_EQ(manager.bulk(device, buffer, &moved), c.answer) << c.kit << ": a failure, not success";
    EXPECT_EQ(manager.journal(), c.journal) << c.kit << ": nothing more was called";
  }
}

TEST(UsbManagerUnderWine, KitIsLoadedOnlyFromItsOwnOrTheSystemFolder) {
  const std::string planted = new_folder("planted");
  copy_file(program_folder() + "usbkit-accepts\\kvusb64bin64os.dll", planted + "kvusb64bin64os.dll");
  char previous[MAX_PATH];
  // The current folder belongs to the whole process, so it is saved here and put back before the
  // second half.
  GetCurrentDirectoryA(sizeof previous, previous);
  ASSERT_TRUE(SetCurrentDirectoryA(planted.c_str()));
  {
    // No kit lies beside this copy, and the only one planted is in the current folder, which a
    // plain library search by name would include. The system folder must not hold a kit at this
    // point.
    const UsbManagerCopy manager("");
    void* device = nullptr;
    EXPECT_EQ(manager.init(&device), kNoLibrary) << "the copy in the current folder is not loaded";
  }
  SetCurrentDirectoryA(previous);

  // This copy is not removed afterwards, so the half that expects no kit has to come first.
  copy_file(program_folder() + "usbkit-accepts\\kvusb64bin64os.dll",
            system_folder() + "\\kvusb64bin64os.dll");
  // A new copy is needed, since a failed load is kept for the life of the module.
  const UsbManagerCopy manager("");
  void* device = nullptr;
  EXPECT_EQ(manager.init(&device), 0u);
  EXPECT_EQ(manager.journal().front(), "attach");
}

TEST(UsbManagerUnderWine, ExportsAtTheirOrdinalsAndTheFileVersion) {
  const UsbManagerCopy manager("");
  const std::vector<std::pair<int, const char*>> ordinals = {
      {1, "FreeDllPtr"}, {6, "ThreadStop"}, {11, "WDU_TransferBulk"}, {21, "WDU_Init"}, {27, "Stat2Str"}};
  // Callers may bind by number, so each ordinal must lead to the same address as its name.
  for (const auto& [ordinal, name] : ordinals)
    EXPECT_EQ(GetProcAddress(manager.module(), MAKEINTRESOURCEA(ordinal)),
              GetProcAddress(manager.module(), name))
        << name;

  const std::string path = manager.folder() + "usbmanager.dll";
  DWORD ignored = 0;
  // The size is 0 when the file has no version resource, which the check below catches before the
  // buffer is used.
  std::vector<char> info(GetFileVersionInfoSizeA(path.c_str(), &ignored));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
  // Will point into `info`, so the buffer has to outlive its use.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &size));
  // Each half packs two 16-bit numbers, the higher one first, so the two together read 6.123.6.68.
  EXPECT_EQ(fixed->dwFileVersionMS, (6u << 16) | 123u);
  EXPECT_EQ(fixed->dwFileVersionLS, (6u << 16) | 68u);
}

}  // namespace
}  // namespace kvtest
