// probeport.so as hosts load it: with RTLD_LOCAL, by a host in plain C that
// binds the GDB server's eight names and runs its auto-detection, hardware
// listing and port list against three USB probes and a programmer on the
// emulated bus; and its export list as nm shows it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include "host/probeport_bdc_host.h"
#include "host/probeport_host.h"
#include "kv/testing/temp_dir.h"
#include "kv/trace_log.h"
#include "kvemu/bdm/bdm_probe.h"
#include "kvemu/bdm/bdm_programmer_packets.h"
#include "kvemu/bdm/bdm_target.h"
#include "kvemu/framed_usb_device.h"
#include "kvemu/libusb_standin.h"
#include "kvemu/sap/programmer_model.h"
#include "kvemu/sap/usb_programmer.h"

namespace {

// The names of probeport's C interface.
const std::set<std::string> kExports = {
    "version",
    "get_dll_version",
    "get_cable_version",
    "read_cable_version",
    "check_revB_cable_or_later",
    "check_cable_error",
    "open_debug_file",
    "close_debug_file",
    "put_corba_identifier",
    "kv_special_features",
    "set_detect_interface_to_zunfo",
    "set_detect_interface_to_tvx",
    "set_detect_interface_to_arm",
    "set_detect_interface_to_ppcnexus",
    "set_detect_interface_to_mirtok",
    "set_detect_interface_to_dravin",
    "set_detect_interface_to_dsc",
    "set_detect_interface_to_tvxv1",
    "reenumerate_all_port_types",
    "get_enumerated_number_of_ports",
    "get_port_descriptor",
    "get_port_descriptor_short",
    "query_number_of_parallel_ports",
    "query_number_of_usb_devices",
    "get_usb_port_device_serial_number",
    "set_local_machine_ip_number",
    "open_port",
    "close_port",
    "init_port",
    "init_port_usb",
    "init_port_address",
    "set_protocol_options",
    "preset_communication_speed",
    "read_communication_speed",
    "set_speed_no_reset",
    "do_sync_and_set_io_delay_cnt",
    "read_bdc_frequency",
    "reset_cable",
    "force_background_mode",
    "go_to_background",
    "resume",
    "single_step",
    "test_for_freeze",
    "read_status",
    "write_control",
    "read_breakpoint",
    "write_breakpoint",
    "read_data_byte",
    "read_data_word",
    "read_data_long",
    "write_data_byte",
    "write_data_word",
    "write_data_long",
    "get_data_byte_block",
    "put_data_byte_block",
    "get_cpu_values",
    "put_cpu_values",
    "data_from_cpu_value",
    "drive_bgnd_low",
    "drive_bgnd_tristate",
    "read_voltage",
    "load_bin_file",
    "load_srec_file",
    "set_halberdtorvex_power_options_during_reset",
    "halberdtorvex_turn_power_on",
    "halberdtorvex_turn_power_off",
};

// One key names two System V objects, a shared memory segment and a semaphore set, which have to
// be looked up and removed separately.
constexpr std::int32_t kProductRegistryKey = 0x68EC4D48;

// Returns what the command writes to its standard output. Lines longer than the buffer arrive in
// pieces and are joined again, and a pipe that could not be opened gives an empty string. The exit
// status is not passed on.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  char chunk[4096];
  while (pipe && std::fgets(chunk, sizeof chunk, pipe.get()) != nullptr) out += chunk;
  return out;
}

// With size 0 and no IPC_CREAT flag these calls look the key up and create nothing, so asking does
// not change the answer. Either object alone makes the key count as used.
bool ipc_key_used(std::int32_t key) { return ::shmget(key, 0, 0) >= 0 || ::semget(key, 0, 0) >= 0; }

// The library attaches the product's registry; a test that created it takes it away again.
class ProductRegistryLeftAsFound {
 public:
  // The state is taken at construction, so the object has to exist before the library is loaded;
  // later the library's own registry would look like one found on the machine.
  ProductRegistryLeftAsFound() : existed_(ipc_key_used(kProductRegistryKey)) {}
  ~ProductRegistryLeftAsFound() {
    // A registry that was there before belongs to somebody else, perhaps a running product, and
    // stays.
    if (existed_) return;
    // The identifiers are looked up afresh because the objects did not exist at construction. Each
    // is removed on its own, so one that was never made does not keep the other.
    if (const int segment = ::shmget(kProductRegistryKey, 0, 0); segment >= 0)
      ::shmctl(segment, IPC_RMID, nullptr);
    if (const int semaphore = ::semget(kProductRegistryKey, 0, 0); semaphore >= 0)
      ::semctl(semaphore, 0, IPC_RMID);
  }

 private:
  bool existed_;
};

// The plain C callback of the host. The context must be the address of a vector of strings; the
// text is copied, so the line needs to last no longer than the call.
void collect(const char* line, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(line);
}

TEST(ProbeportLibrary, ExportsExactlyItsCInterface) {
  // Undefined symbols have no address in nm's output and would upset the reading in threes below,
  // hence the option that leaves them out.
  const std::string table = run("nm -D --defined-only " + std::string(KV_PROBEPORT_SO));
  std::istringstream lines(table);
  std::set<std::string> names;
  for (std::string address, type, name; lines >> address >> type >> name;) {
    // T marks a global function in the code section, so an exported variable, which nm lists under
    // another letter, fails here even if its name were in the list.
    EXPECT_EQ(type, "T") << name;
    names.insert(name);
  }
  EXPECT_EQ(names, kExports);
  // The size is checked on its own because a set silently swallows a name that is listed twice.
  EXPECT_EQ(kExports.size(), 66u);
}

class LoadedLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library = support.file("probeport.so");
    std::filesystem::copy_file(KV_PROBEPORT_SO, library);
    // The third field of the identification is the serial number, and it comes back as the port
    // name in the listings below.
    plug(1, "Kelvane,USB-TQ-12 (FS),A100,REV C");
    plug(1, "Kelvane,USB-TQ-ARM XKP REV B,B200,REV B");
    plug(2, "Kelvane,USB-TQ-FX REV A,C300,REV A");
    // The programmer goes on bus 2 as the fourth device, yet it is listed as USB1 because the
    // numbering starts again for its class.
    standin.registry().plug(2, kvemu::sap::make_usb_programmer(programmer, "P1"));
    ASSERT_EQ(probeport_host_load(&host, library.c_str()), 0) << ::dlerror();
  }
  // The unloading happens here and not in a destructor, so the library is gone before the emulated
  // bus and the devices it talks to are destroyed.
  void TearDown() override { probeport_host_unload(&host); }

  void plug(std::uint8_t bus, const std::string& identification) {
    // Each call makes a new USB device, but they share the fixture's one probe model: a change to
    // its configuration or memory shows behind every plugged probe.
    standin.registry().plug(bus, kvemu::bdm::make_bdm_usb_device(
                                     identification, std::make_shared<kvemu::bdm::BdmUsbProbe>(probe)));
  }

  // As the first member it is built first and destroyed last, so it notes the registry before the
  // library is loaded and cleans up after everything else is gone.
  ProductRegistryLeftAsFound registry_check;
  kv::testing::TempDir support;
  kvemu::LibusbStandin standin{support.path()};
  kvemu::bdm::BdmProbe probe;
  kvemu::sap::ProgrammerModel programmer;
  std::string library;
  probeport_host host{};
};

TEST_F(LoadedLibraryTest, TheServersAutoDetectionFindsTheFirstUsbProbe) {
  const std::string log = support.file("probeport.log");
  // The log is opened before the host starts, so that the totals of the enumeration are written to
  // it.
  host.open_debug_file(log.c_str());
  probeport_host_start(&host, support.path().c_str(), "127.0.0.1");
  char short_text[256];
  char long_text[256];
  // The result is a port class, here the 3 of the USB probes, and not the number of probes, which
  // also happens to be three.
  EXPECT_EQ(probeport_host_auto_detect(&host, short_text, sizeof short_text, long_text, sizeof long_text),
            3u);
  EXPECT_STREQ(short_text, "A100");
  EXPECT_STREQ(long_text, "USB1 : Tethra Universal (A100)");
  // The file is closed before it is read, since closing it writes the last line that is looked for
  // below.
  host.close_debug_file();

  // The log is stored scrambled, so searching the raw file would find none of the texts.
  const std::string clear = kv::unscramble_log(kv::testing::read_file(log));
  for (const char* line : {"TOTAL USB Tethra = 3", "TOTAL USB Halberd = 1", "Closing File."})
    EXPECT_NE(clear.find(line), std::string::npos) << line;
}

TEST_F(LoadedLibraryTest, TheServersHardwareListingDescribesEveryClassInItsOrder) {
  probeport_host_start(&host, support.path().c_str(), "127.0.0.1");
  std::vector<std::string> lines;
  probeport_host_list_hardware(&host, collect, &lines);
  // The classes come in the order 3, 5, 4, not sorted by number, and the USB count starts again at
  // 1 for class 5.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "class 3 : USB1 : Tethra Universal (A100)",
                       "class 3 : USB2 : Tethra ARM REV B (B200)",
                       "class 3 : USB3 : Tethra Universal FX REV A (C300)",
                       "class 5 : USB1 : Halberd (P1)",
                       "class 4 : ttyS0 : Serial Port 1",
                       "class 4 : ttyS1 : Serial Port 2",
                       "class 4 : ttyS2 : Serial Port 3",
                       "class 4 : ttyS3 : Serial Port 4",
                   }));
}

TEST_F(LoadedLibraryTest, TheServersPortListReadsOneHardwareLinePerPortName) {
  probeport_host_start(&host, support.path().c_str(), "127.0.0.1");
  std::vector<std::string> lines;
  // Four devices with two names each make eight lines: one under the serial number and one under
  // the USB position, marked as a duplicate. The serial ports of the hardware listing are not in
  // this list.
  EXPECT_EQ(probeport_host_port_list(&host, collect, &lines), 8);
  // Both names of a device carry the same port number. The probes count up from 21 by their
  // position, so USB3 is 23, and the programmer has 101.
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "INTERFACE=USBTETHRA      PORT=A100                     ; USB1 : Tethra Universal "
                "(A100)[PortNum=21]",
                "INTERFACE=USBTETHRA      PORT=USB1                     ; USB1 : Tethra Universal "
                "(A100)[PortNum=21][DUPLICATE]",
                "INTERFACE=USBTETHRA      PORT=B200                     ; USB2 : Tethra ARM REV B "
                "(B200)[PortNum=22]",
                "INTERFACE=USBTETHRA      PORT=USB2                     ; USB2 : Tethra ARM REV B "
                "(B200)[PortNum=22][DUPLICATE]",
                "INTERFACE=USBTETHRA      PORT=C300                     ; USB3 : Tethra Universal FX REV A "
                "(C300)[PortNum=23]",
                "INTERFACE=USBTETHRA      PORT=USB3                     ; USB3 : Tethra Universal FX REV A "
                "(C300)[PortNum=23][DUPLICATE]",
                "INTERFACE=HALBERD        PORT=P1                       ; USB1 : Halberd (P1)[PortNum=101]",
                "INTERFACE=HALBERD        PORT=USB1                     ; USB1 : Halberd "
                "(P1)[PortNum=101][DUPLICATE]",
            }));
}

TEST_F(LoadedLibraryTest, WithoutHardwareTheAutoDetectionFails) {
  // The bus is emptied before the host starts, so its enumeration never sees the devices plugged
  // in by the set-up.
  standin.registry().unplug_all();
  probeport_host_start(&host, support.path().c_str(), "127.0.0.1");
  char short_text[8];
  char long_text[8];
  EXPECT_EQ(probeport_host_auto_detect(&host, short_text, sizeof short_text, long_text, sizeof long_text),
            0u);
  std::vector<std::string> lines;
  // The count is 0 and not the number of serial ports, because those have no part in the port
  // list.
  EXPECT_EQ(probeport_host_port_list(&host, collect, &lines), 0);
}

TEST_F(LoadedLibraryTest, TwoLoadedCopiesKeepTheirOwnProfiles) {
  const std::string second_path = support.file("probeport_2.so");
  // A separate file is needed: opening the same file a second time would give the library already
  // loaded, with its one set of variables, and the two hosts would share a profile.
  std::filesystem::copy_file(library, second_path);
  probeport_host second{};
  ASSERT_EQ(probeport_host_load(&second, second_path.c_str()), 0);
  probeport_host_start(&host, support.path().c_str(), "127.0.0.1");
  second.kv_special_features(0x58006000u, 0, 0, 0, 0, const_cast<char*>(support.path().c_str()));
  second.set_local_machine_ip_number("127.0.0.1");
  second.get_enumerated_number_of_ports(200);
  // Of the three probes on the bus this profile counts two, and of the programmers none.
  EXPECT_EQ(second.get_enumerated_number_of_ports(3), 2) << "Zunfo: the ARM probe is none of its kinds";
  EXPECT_EQ(second.get_enumerated_number_of_ports(5), 0) << "Zunfo: model 12 is no programmer";
  // The first copy is asked after the second has chosen its profile and enumerated; shared state
  // would show here as 2 and 0.
  EXPECT_EQ(host.get_enumerated_number_of_ports(3), 3);
  EXPECT_EQ(host.get_enumerated_number_of_ports(5), 1);
  probeport_host_unload(&second);
}

// A debugging session of a C host: the probe's firmware before any contact
// is taken as the oldest, so the emulated probe answers in the old form.
class DebugSessionTest : public LoadedLibraryTest {
 protected:
  // The version, the target and the programmer's connection are set before the base set-up loads
  // the library. The binding comes after it, since it takes its functions from the loaded library.
  void SetUp() override {
    probe.config().interface_version = "3.29";
    probe.attach_target(target);
    // The programmer is given the same probe that the USB devices use, so both ways in reach the
    // same target and one set of checks serves for both.
    kvemu::bdm::attach_bdm_probe(programmer, probe);
    LoadedLibraryTest::SetUp();
    ASSERT_EQ(probeport_bdc_bind(host.library, &bdc), 0);
    probeport_host_start(&host, support.path().c_str(), "127.0.0.1");
  }

  // Runs the demonstration over the first port of the class and compares what the host saw with
  // the target's own state. The clock may be 3 per cent off: reading 25.6 ticks as 26 is already
  // an error of about 1.6 per cent.
  void expect_session(std::uint32_t port_class) {
    target.registers().pc = 0xC000;
    probeport_bdc_demo_result result{};
    probeport_bdc_demo(&bdc, port_class, 1, &result);
    EXPECT_TRUE(result.opened);
    EXPECT_EQ(result.word_back, 0x1234);
    EXPECT_TRUE(result.block_matches);
    // This is the value at index 255 of the pattern i * 7 + 3: 1788, which leaves 252 in a byte.
    // It is read from the target itself, not through the library.
    EXPECT_EQ(target.read(0x10FF), static_cast<std::uint8_t>(255 * 7 + 3));
    EXPECT_EQ(result.breakpoint_back, 0xC100);
    EXPECT_TRUE(result.running_after_resume);
    EXPECT_TRUE(result.stopped);
    // The target counts the step; the PC still reads 0xC000 afterwards, so the PC alone would not
    // show that a step took place.
    EXPECT_EQ(target.steps(), 1);
    EXPECT_EQ(result.pc_after_step, 0xC000);
    // The old firmware times the pulse in ticks of 1.6 MHz: 25.6 ticks at 8 MHz read as 26.
    EXPECT_NEAR(result.bdc_frequency, target.bdc_clock_hz(), target.bdc_clock_hz() * 0.03);
    EXPECT_EQ(target.bdc_clock_hz(), 8'000'000u) << "stopping selected the bus clock";
    EXPECT_FALSE(result.link_failed);
  }

  kvemu::bdm::BdmTarget target;
  probeport_bdc bdc{};
};

// The two sessions differ in nothing but the port class: 3 is the first USB probe and 5 the
// programmer.
TEST_F(DebugSessionTest, ACHostDebugsTheTargetThroughTheUsbProbe) { expect_session(3); }
TEST_F(DebugSessionTest, ACHostDebugsTheTargetBehindTheProgrammer) { expect_session(5); }

// A C host contacts the probe, forces the target into background with the
// PC at its reset vector and loads an S-record file of srec_cat and a binary.
TEST_F(DebugSessionTest, ACHostLoadsAProgramAfterTheForcedBackgroundMode) {
  // The version block says what the probe's replies show: firmware 3.29.
  probe.memory().put_version_block(kvemu::kVersionBlockAddress, "3.29", 0x5A5A);
  probe.config().command_offset = 128;  // the universal probe
  // The reset vector is stored high byte first, so 0xE0 and 0x00 make the 0xE000 that the PC must
  // hold after the forced background mode.
  target.write(0xFFFE, 0xE0);
  target.write(0xFFFF, 0x00);
  std::string image;
  // The values wrap within a byte: index 23 gives 255, and index 24 gives 266, stored as 10.
  for (int i = 0; i < 200; ++i) image.push_back(static_cast<char>(i * 11 + 2));
  const std::string bin = support.write_file("program.bin", image);
  const std::string srec = support.file("program.s19");
  const std::string command = "srec_cat '" + bin + "' -binary -offset 0xE000 -o '" + srec + "' -motorola";
  // The test needs srec_cat on the machine; if the command fails it stops here, as there would be
  // no S-record file to load.
  ASSERT_EQ(std::system(command.c_str()), 0);
  probeport_bdc_load_result result{};
  // The S-records already carry addresses from 0xE000, and the 0x100 is added to them, so they
  // land at 0xE100. The binary has no addresses and goes to 0x2001, an odd start that lies off a
  // word boundary.
  probeport_bdc_load_program(&bdc, 3, 1, srec.c_str(), 0x100, bin.c_str(), 0x2001, &result);
  EXPECT_TRUE(result.opened);
  EXPECT_TRUE(result.in_background);
  EXPECT_EQ(result.pc, 0xE000);
  EXPECT_TRUE(result.srec_loaded);
  EXPECT_TRUE(result.bin_loaded);
  EXPECT_FALSE(result.link_failed);
  for (int i = 0; i < 200; ++i) {
    // The target's memory is compared directly, and the first wrong byte ends the test with its
    // index, which avoids a flood of messages for a shifted load.
    ASSERT_EQ(target.read(static_cast<std::uint16_t>(0xE100 + i)), static_cast<std::uint8_t>(i * 11 + 2))
        << i;
    ASSERT_EQ(target.read(static_cast<std::uint16_t>(0x2001 + i)), static_cast<std::uint8_t>(i * 11 + 2))
        << i;
  }
}

}  // namespace
