// Binding the probe library and the automatic probe selection: stand-ins
// with scripted port classes, and the real probeport.so on the emulated bus.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "kv/gdbserver/probe_library.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kvemu/bdm/bdm_probe.h"
#include "kvemu/bdm/bdm_programmer_packets.h"
#include "kvemu/libusb_standin.h"
#include "kvemu/sap/programmer_model.h"
#include "kvemu/sap/usb_programmer.h"

namespace {

using kv::gdbserver::DetectedProbe;

// Holds the stand-in loaded beside the server's own binding, so its journal
// outlives the server's unload.
class ScriptedProbeLibrary {
 public:
  // Loading a path that is already loaded gives the same instance, so the server's later binding
  // and this handle share one journal. The class list travels in an environment variable and has
  // to be set before the detection. If the load fails, the handle is null and dlclose is not
  // called.
  explicit ScriptedProbeLibrary(const char* classes)
      : handle_(::dlopen(KV_PROBEPORT_SCRIPTED, RTLD_NOW | RTLD_LOCAL), ::dlclose) {
    ::setenv("KV_STANDIN_PROBE_CLASSES", classes, 1);
  }
  ~ScriptedProbeLibrary() { ::unsetenv("KV_STANDIN_PROBE_CLASSES"); }
  std::string journal() const {
    // Looked up through the handle, because RTLD_LOCAL keeps the library's symbols out of the
    // global scope.
    auto read = reinterpret_cast<const char* (*)()>(::dlsym(handle_.get(), "standin_probe_journal"));
    return read != nullptr ? read() : "no journal";
  }

 private:
  std::unique_ptr<void, int (*)(void*)> handle_;
};

// The closing slash is part of the text the library is handed: /a/b.so gives /a/.
std::string folder_of(const std::string& path) {
  return std::filesystem::path(path).parent_path().string() + "/";
}

TEST(ProbeLibrary, FirstClassInTheServersOrderWinsWhateverTheLibrarysOrder) {
  struct Case {
    const char* classes;
    std::uint32_t port_class;
    const char* interface;
    const char* base;
  };
  // Class 9 is listed first in four cases but wins only when it is alone; 3 wins over 5, 7 and 9.
  // A list with only 4, 6 and 8 finds nothing, like an empty one. An expected class of 0 stands
  // for no probe.
  const Case cases[] = {
      {"9,5", 5, "HALBERD", "101"},      {"9", 9, "LUMET", "181"}, {"9,7", 7, "QUIVER", "161"},
      {"9,7,5,3", 3, "USBTETHRA", "21"}, {"4,6,8", 0, "", ""},     {"", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.classes);
    kv::testing::SharedSandbox sandbox;
    ScriptedProbeLibrary library(c.classes);
    ASSERT_TRUE(kv::gdbserver::bind_probe_library(KV_PROBEPORT_SCRIPTED));
    const std::optional<DetectedProbe> probe = kv::gdbserver::auto_detect_probe(KV_PROBEPORT_SCRIPTED);
    // The detection drops the binding whether or not it found a probe, so each case has to bind
    // again.
    EXPECT_FALSE(kv::gdbserver::probe_api().get_enumerated_number_of_ports.bound()) << "unbound after";
    if (c.port_class == 0) {
      EXPECT_FALSE(probe.has_value());
      continue;
    }
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->port_class, c.port_class);
    EXPECT_EQ(probe->interface, c.interface);
    EXPECT_EQ(probe->port_type_base, c.base);
    EXPECT_EQ(probe->port_name, "P" + std::to_string(c.port_class) + "-1");
    EXPECT_EQ(probe->description, "USB1 : scripted probe of class " + std::to_string(c.port_class));
  }
}

TEST(ProbeLibrary, HandsOverItsFolderThenSelectsTheArchitectureThenAsksClassByClass) {
  kv::testing::SharedSandbox sandbox;
  ScriptedProbeLibrary library("9,5");
  ASSERT_TRUE(kv::gdbserver::bind_probe_library(KV_PROBEPORT_SCRIPTED));
  const auto probe = kv::gdbserver::auto_detect_probe(KV_PROBEPORT_SCRIPTED);
  ASSERT_TRUE(probe.has_value());
  // Class 3 is asked first and has no port, class 5 has one, and the search stops there: 9 is
  // never asked although the library lists it. The journal is read after the server has unbound,
  // through the handle held here.
  EXPECT_EQ(library.journal(),
            "feature(58006000,1," + folder_of(KV_PROBEPORT_SCRIPTED) + ");ports(203);ports(3);ports(5);");
  EXPECT_EQ(kv::gdbserver::auto_selection_message(*probe),
            "HW Auto-Selected : Interface=HALBERD Port=P5-1   ; USB1 : scripted probe of class 5");
}

TEST(ProbeLibrary, IncompleteOrMissingLibraryDoesNotBind) {
  kv::testing::SharedSandbox sandbox;
  // A missing export makes the bind fail but does not undo it: the entries that were found stay
  // bound, as the next two checks show.
  EXPECT_FALSE(kv::gdbserver::bind_probe_library(KV_PROBEPORT_NO_LOCAL_IP));
  EXPECT_FALSE(kv::gdbserver::probe_api().set_local_machine_ip_number.bound());
  EXPECT_TRUE(kv::gdbserver::probe_api().get_enumerated_number_of_ports.bound());
  // Binding drops the earlier entries before it tries to load, so a path that cannot be opened
  // leaves none of them behind.
  EXPECT_FALSE(kv::gdbserver::bind_probe_library("/nonexistent/dbgplug/Kelvane/probeport.so"));
  EXPECT_FALSE(kv::gdbserver::probe_api().get_enumerated_number_of_ports.bound()) << "unbound first";
}

// The real library, copied into a support folder with the emulated USB bus.
class RealProbeLibrary : public ::testing::Test {
 protected:
  // The constructor's body runs after the members are initialised, so the support folder exists
  // and library already holds its path there.
  RealProbeLibrary() { std::filesystem::copy_file(KV_PROBEPORT_SO, library); }
  // The library is unbound here, before the members go: the emulated bus and the folder it was
  // loaded from are destroyed after this body.
  ~RealProbeLibrary() override { kv::gdbserver::unbind_probe_library(); }

  void plug_probe(const std::string& identification) {
    usb.registry().plug(
        1, kvemu::bdm::make_bdm_usb_device(identification, std::make_shared<kvemu::bdm::BdmUsbProbe>(probe)));
  }

  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir support;
  kvemu::LibusbStandin usb{support.path()};
  kvemu::bdm::BdmProbe probe;
  kvemu::sap::ProgrammerModel programmer;
  std::string library = support.file("probeport.so");
};

TEST_F(RealProbeLibrary, UsbProbeWinsOverAProgrammer) {
  plug_probe("Kelvane,USB-TQ-12 (FS),A100,REV C");
  // Both devices are attached at once, the probe on 1 and the programmer on 2, so the result shows
  // which class is preferred.
  usb.registry().plug(2, kvemu::sap::make_usb_programmer(programmer, "P1"));
  ASSERT_TRUE(kv::gdbserver::bind_probe_library(library));
  const auto found = kv::gdbserver::auto_detect_probe(library);
  ASSERT_TRUE(found.has_value());
  // The port name A100 is the third field of the identification text given to plug_probe.
  EXPECT_EQ(kv::gdbserver::auto_selection_message(*found),
            "HW Auto-Selected : Interface=USBTETHRA Port=A100   ; USB1 : Tethra Universal (A100)");
  EXPECT_EQ(found->port_type_base, "21");
}

TEST_F(RealProbeLibrary, ProgrammerAloneIsSelectedAsHalberd) {
  usb.registry().plug(2, kvemu::sap::make_usb_programmer(programmer, "P1"));
  ASSERT_TRUE(kv::gdbserver::bind_probe_library(library));
  const auto found = kv::gdbserver::auto_detect_probe(library);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->interface, "HALBERD");
  // The same interface and base that the scripted library's class 5 gives.
  EXPECT_EQ(found->port_type_base, "101");
  EXPECT_EQ(found->description, "USB1 : Halberd (P1)");
}

TEST_F(RealProbeLibrary, NothingAttachedFindsNoProbe) {
  ASSERT_TRUE(kv::gdbserver::bind_probe_library(library));
  EXPECT_FALSE(kv::gdbserver::auto_detect_probe(library).has_value());
}

}  // namespace
