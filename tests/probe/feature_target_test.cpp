// The target side of the special features as the debug library installs it:
// device descriptions of a support tree, cores by name, 64-bit registers and
// memory of the emulated ARMv8 cluster and the slices of the emulated vector
// core, all through handle_special_feature and the whole stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "full_stack_target.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/ddf_parser.h"
#include "kv/arm/vector_core.h"
#include "kv/command/probe_feature_target.h"
#include "kv/current_core.h"
#include "kv/host_settings.h"
#include "kv/probe/probe_feature_requests.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kvemu/armv8/armv8_cluster.h"
#include "kvemu/vector_core/jtag_ap.h"
#include "kvemu/vector_core/vector_core.h"

namespace {

namespace feature = kv::probe::feature;
using kv::probe::handle_special_feature;

constexpr const char* kDualCore =
    "[runControl]\n"
    "numcores=2\n"
    "core1Type=cortex_M4\n"
    "core1Name=CORE1\n"
    "core2Type=cortex_M0\n"
    "core2Name=DSP\n";

// A set makes the comparison independent of the order in which the folder is listed. It also hides
// duplicates, and empty text gives an empty set.
std::set<std::string> split(const std::string& text) {
  std::set<std::string> out;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) out.insert(item);
  return out;
}

class DeviceDescriptionFeatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox.host.install();
    ASSERT_TRUE(kv::set_support_folder_override(support.path()));
    // The name of a device is built from its two folders and the file name without extension,
    // joined by underscores: Kv/Fam/Dual.DDF becomes Kv_Fam_Dual.
    support.write_file("supportFiles_ARM/Kv/Fam/Dual.DDF", kDualCore);
    support.write_file("supportFiles_ARM/Kv/Fam/Single.DDF", "[runControl]\nnumcores=1\ncore1Name=ONLY\n");
    support.write_file("supportFiles_ARM/Kv/Other/F2part.DDF", "[runControl]\n");
    support.write_file("supportFiles_ARM/Acme Corp/F2/Quoted.DDF", "[runControl]\n");
    // A complete description that would load if it were reached, so a refused load of it is due to
    // the name and not to the content.
    support.write_file("outside.DDF", kDualCore);
  }

  std::string text(std::uint32_t code, std::uint32_t limit = 0, const char* filter = nullptr,
                   bool expected = true) {
    // Filled with X so that the buffer holds no zero of its own: the text ends only where the
    // routine terminates it. A limit of 0 means no cut.
    std::vector<char> buffer(4096, 'X');
    EXPECT_EQ(handle_special_feature(code, true, limit, 0, 0, buffer.data(), const_cast<char*>(filter)),
              expected);
    return buffer.data();
  }
  // Taken by value because the request wants a writable pointer for the name.
  bool load(std::string name) {
    return handle_special_feature(feature::kLoadDeviceDescription, true, 0, 0, 0, name.data(), nullptr);
  }
  // The same code serves both directions: with the set flag it selects the named core, without it
  // current_name() reads the name of the current one.
  bool select(std::string name) {
    return handle_special_feature(feature::kCoreByName, true, 0, 0, 0, name.data(), nullptr);
  }
  std::string current_name() {
    char name[300];
    std::memset(name, 'X', sizeof name);
    EXPECT_TRUE(handle_special_feature(feature::kCoreByName, false, 0, 0, 0, name, nullptr));
    return name;
  }

  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir support;
  // Declared last, so it is destroyed first, while the support folder and the sandbox still exist.
  kv::probe::ScopedSpecialFeatureTarget use{kv::command::probe_feature_target()};
};

TEST_F(DeviceDescriptionFeatureTest, TheNamesComeWholeFilteredAndCut) {
  EXPECT_EQ(
      split(text(feature::kListDeviceDescriptions)),
      (std::set<std::string>{"Kv_Fam_Dual", "Kv_Fam_Single", "Kv_Other_F2part", "\"Acme Corp_F2_Quoted\""}))
      << "a name with a blank is quoted";
  // "f2" matches the file name in F2part and the folder name in Acme Corp/F2, so the filter looks
  // at the whole device name.
  EXPECT_EQ(split(text(feature::kListDeviceDescriptions, 0, "f2")),
            (std::set<std::string>{"Kv_Other_F2part", "Acme Corp_F2_Quoted"}))
      << "the filter ignores case and quotes nothing";
  const std::string whole = text(feature::kListDeviceDescriptions);
  // The limit counts characters of the joined list, not names, so the cut may fall inside a name.
  const std::string cut = text(feature::kListDeviceDescriptions, 10);
  EXPECT_EQ(cut, whole.substr(0, 10));
  // No match is not a failure: text() expects the request to succeed and to deliver an empty
  // string.
  EXPECT_EQ(text(feature::kListDeviceDescriptions, 0, "nothing like it"), "");
  char buffer[64];
  EXPECT_FALSE(handle_special_feature(feature::kListDeviceDescriptions, false, 0, 0, 0, buffer, nullptr))
      << "the list needs the set flag";
}

TEST_F(DeviceDescriptionFeatureTest, ALoadedDeviceListsAndSelectsItsCoresByExactName) {
  EXPECT_FALSE(load("Kv_Fam_Missing"));
  // Followed literally from supportFiles_ARM/Kv/Fam, the three steps up would end at the
  // outside.DDF written in SetUp.
  EXPECT_FALSE(load("Kv_Fam_../../../outside")) << "a name never reaches outside the folder";
  EXPECT_FALSE(load("../outside"));
  ASSERT_TRUE(load("Kv_Fam_Dual"));
  EXPECT_EQ(text(feature::kListCoreNames), "CORE1,DSP");
  EXPECT_EQ(text(feature::kListCoreNames, 3), "COR");
  EXPECT_EQ(current_name(), "CORE1");

  EXPECT_FALSE(select("core1")) << "names are compared with case";
  EXPECT_FALSE(select("DSP "));
  // The two refused names must leave the selection where it was.
  EXPECT_EQ(kv::get_current_core(), 1u);
  ASSERT_TRUE(select("DSP"));
  EXPECT_EQ(kv::get_current_core(), 2u);
  // The current core is kept for the program as a whole and for the ARM code; a selection has to
  // move both.
  EXPECT_EQ(kv::arm_current_core(), 2u);
  EXPECT_EQ(current_name(), "DSP");
  ASSERT_TRUE(select("CORE1"));
  EXPECT_EQ(kv::get_current_core(), 1u);

  // Loading a second device replaces the core list instead of adding to it.
  ASSERT_TRUE(load("Kv_Fam_Single"));
  EXPECT_EQ(text(feature::kListCoreNames), "ONLY");
}

// The ARMv8 cluster's first core, halted, behind the whole stack.
class Armv8FeatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvemu::armv8::ClusterConfig cluster_config;
    cluster_config.instructions_per_access = 0;
    cluster = std::make_shared<kvemu::armv8::Armv8Cluster>(cluster_config);
    kv::testing::FullStackConfig config;
    config.target.mem_ap = kvemu::armv8::apb_ap_config(cluster_config);
    // The same cluster serves as bus and as device, so peek() sees the memory that writes through
    // the stack have changed.
    config.target.bus = cluster;
    config.target.device = cluster;
    ASSERT_TRUE(stack.open(std::move(config)));
    kv::arm::arm_device_settings().numcores = 2;
    for (std::uint32_t n = 1; n <= 2; ++n) kv::arm::core_settings(n).core_type = kv::arm::cortex_A53;
    kv::arm::set_component_discovery_pending(true);
    ASSERT_TRUE(kv::arm::request_debug_power_up());
    ASSERT_TRUE(kv::arm::force_background_mode());
  }

  kv::testing::FullStackTarget stack;
  std::shared_ptr<kvemu::armv8::Armv8Cluster> cluster;
  kv::probe::ScopedSpecialFeatureTarget use{kv::command::probe_feature_target()};
};

TEST_F(Armv8FeatureTest, SixtyFourBitRegistersAndMemoryTravelAsTwoHalves) {
  constexpr std::uint32_t kX7 = 7;
  // The high half comes first in the arguments, and the read returns its halves in the same order.
  ASSERT_TRUE(
      handle_special_feature(feature::kWriteRegister64, true, kX7, 0x01234567, 0x89ABCDEF, nullptr, nullptr));
  std::uint32_t high = 0, low = 0;
  ASSERT_TRUE(handle_special_feature(feature::kReadRegister64, false, kX7, 0, 0, &high, &low));
  EXPECT_EQ(high, 0x01234567u);
  EXPECT_EQ(low, 0x89ABCDEFu);
  // Reads the register past the feature request. If writing and reading both swapped the halves,
  // the round trip above would still match, but this value would not.
  EXPECT_EQ(kv::arm::arm_read_core_register(kX7), 0x0123456789ABCDEFull);

  constexpr std::uint32_t kScratch = 0xC0000;
  ASSERT_TRUE(handle_special_feature(feature::kWriteMemory64, true, kScratch, 0xCAFEF00D, 0x12345678, nullptr,
                                     nullptr));
  std::vector<std::uint8_t> bytes(8);
  ASSERT_TRUE(cluster->peek(kScratch, bytes));
  // Memory is little endian: the low half 0x12345678 lies at the address itself and the high half
  // 0xCAFEF00D four bytes above it.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x78, 0x56, 0x34, 0x12, 0x0D, 0xF0, 0xFE, 0xCA}));
  // Cleared so that values left from the register read cannot pass for the result of the memory
  // read.
  high = low = 0;
  ASSERT_TRUE(handle_special_feature(feature::kReadMemory64, false, kScratch, 0, 0, &high, &low));
  EXPECT_EQ(high, 0xCAFEF00Du);
  EXPECT_EQ(low, 0x12345678u);

  // Both halves need somewhere to go; a null pointer for either one makes the read fail.
  EXPECT_FALSE(handle_special_feature(feature::kReadRegister64, false, kX7, 0, 0, &high, nullptr));
  EXPECT_FALSE(handle_special_feature(feature::kReadMemory64, false, kScratch, 0, 0, nullptr, &low));
}

TEST_F(Armv8FeatureTest, AMemoryReadTheTargetRefusesFails) {
  std::uint32_t high = 7, low = 7;
  EXPECT_FALSE(handle_special_feature(feature::kReadMemory64, false, 0x40000000, 0, 0, &high, &low))
      << "outside every RAM region of the cluster";
}

// AP 2 is the JTAG-AP, its port 1 the accelerator; the device is an M4 and a
// vector core of 32 CUs from physical CU 8.
constexpr const char* kVectorDevice =
    "[runControl]\n"
    "numcores=2\n"
    "core1Type=cortex_M4\n"
    "core1Name=M4\n"
    "core1apsel=0\n"
    "core2Type=corvu2\n"
    "core2Name=VECTOR\n"
    "core2apsel=2\n"
    "core2jtag_psel=2\n"
    "core2APU_CORE_NUM=0\n"
    "core2CORVU_NUM_CU=32\n"
    "core2CORVU_CU_LO=8\n"
    "core2vu_value=2\n";

TEST(VectorSliceFeatureTest, SlicesOfTheVectorCoreReadAndWrite) {
  kvemu::vector_core::VectorCoreConfig model;
  model.cores = 1;
  model.cu_count = 48;
  // Has to agree with core2vu_value in the device text, as the access port number 2 below has to
  // agree with core2apsel.
  model.vector_unit = 2;
  model.instructions_per_access = 0;
  auto vector = std::make_shared<kvemu::vector_core::VectorCoreTap>(model);
  auto jtag_ap = std::make_shared<kvemu::vector_core::JtagAp>();
  // The port is given as a number here but as a bit mask in the device text: port 1 is bit 1,
  // hence core2jtag_psel=2.
  jtag_ap->connect(1, {vector});
  kv::testing::FullStackTarget stack;
  kv::testing::FullStackConfig config;
  config.extra_aps[2] = jtag_ap;
  ASSERT_TRUE(stack.open(std::move(config)));
  kv::probe::ScopedSpecialFeatureTarget use{kv::command::probe_feature_target()};
  kv::arm::parse_device_description_text(kVectorDevice);
  ASSERT_TRUE(kv::arm::request_debug_power_up());

  kv::arm::t_slicedata_struct slice{};
  // Slices are numbered from 3200 plus the vector register, so 3203 is register 3. The number is
  // valid, which leaves the current core as the reason for the failure below.
  slice.register_number = 3203;
  EXPECT_FALSE(handle_special_feature(feature::kReadVectorSlice, false, 0, 0, 0, &slice, nullptr))
      << "the current core is the M4";

  kv::select_core(2);
  ASSERT_TRUE(kv::arm::arm_enable_debug_module());
  auto& core = vector->core(0);
  // Every physical CU gets its own value, so an offset error shows. The device starts at CU 8:
  // slice element 0 must read 0x3008 and element 31 must read 0x3027.
  for (unsigned c = 0; c < 48; ++c) core.elements[3][c] = static_cast<std::uint16_t>(0x3000 + c);
  ASSERT_TRUE(kv::arm::arm_halt());
  ASSERT_TRUE(handle_special_feature(feature::kReadVectorSlice, false, 0, 0, 0, &slice, nullptr));
  for (unsigned c = 0; c < 32; ++c) EXPECT_EQ(slice.elements[c], 0x3000 + 8 + c) << c;

  for (unsigned c = 0; c < 32; ++c) slice.elements[c] = static_cast<std::uint16_t>(0x5000 + c);
  slice.register_number = 3205;
  ASSERT_TRUE(handle_special_feature(feature::kWriteVectorSlice, true, 0, 0, 0, &slice, nullptr));
  // Checks the write by another route, the single-element register numbers: 200 numbers per vector
  // register from 1000 on, so element 31 of register 5 is 2031 and holds 0x501F.
  EXPECT_EQ(kv::arm::arm_read_core_register(1000 + 5 * 200 + 31), 0x5000u + 31);
  slice.register_number = 3100;
  // The vector core is selected and halted by now, so it is the number 3100, below the slice
  // range, that is refused.
  EXPECT_FALSE(handle_special_feature(feature::kReadVectorSlice, false, 0, 0, 0, &slice, nullptr));
  EXPECT_FALSE(handle_special_feature(feature::kWriteVectorSlice, true, 0, 0, 0, nullptr, nullptr));
}

}  // namespace
