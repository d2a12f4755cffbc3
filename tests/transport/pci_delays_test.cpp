// Delay codes from a frequency, the field-wise minimum, and applying codes
// while no port is open.
#include <gtest/gtest.h>

#include <vector>

#include "kv/testing/shared_sandbox.h"
#include "kv/transport/pci_delays.h"
#include "kv/transport/transport_hooks.h"

namespace {

// Checks the delay codes computed from a frequency, the minimum of two sets of codes, and the
// setting and restoring of the current set with no port open. Codes groups the three expected
// values of one table row; the remaining fields are compared with HALBERD or with 0.
struct Codes {
  std::int32_t fx, normal, halberd;
};

TEST(PciDelays, CodesFromFrequency) {
  // Codes fall as the frequency rises and stop at 0. At the low end they are capped at 31, 31 and
  // 4095, and a frequency of 0 gives the caps too. Neighbours such as 990 and 991 share their
  // codes, while 980 already moves the last one from 22 to 23.
  const std::vector<std::pair<std::uint32_t, Codes>> cases = {
      {1500, {15, 0, 14}}, {500, {31, 1, 47}},  {100, {31, 9, 247}}, {5, {31, 31, 4095}}, {1, {31, 31, 4095}},
      {990, {24, 0, 22}},  {991, {24, 0, 22}},  {9900, {1, 0, 0}},   {9899, {1, 0, 0}},   {24500, {0, 0, 0}},
      {24499, {0, 0, 0}},  {400000, {0, 0, 0}}, {0, {31, 31, 4095}}, {980, {24, 0, 23}}};
  for (const auto& [khz, codes] : cases) {
    const kv::transport::pci_delay_structure d = kv::transport::calc_pci_delays(khz);
    EXPECT_EQ(d.FX, codes.fx) << khz;
    EXPECT_EQ(d.NORMAL, codes.normal) << khz;
    EXPECT_EQ(d.HALBERD, codes.halberd) << khz;
    EXPECT_EQ(d.QUIVER, d.HALBERD) << khz;
    EXPECT_EQ(d.LUMET, d.HALBERD) << khz;
    EXPECT_EQ(d.KESSUM, 0);
    EXPECT_EQ(d.SKERRIT, 0);
  }
}

TEST(PciDelays, MinimumKeepsNegativeFields) {
  // A negative field is an ordinary number here, not a mark for "unset": the fourth pair, 0 and
  // -4, gives -4.
  const kv::transport::pci_delay_structure a{-5, 3, 7, 0, 9, -1, 2};
  const kv::transport::pci_delay_structure b{1, 2, 8, -4, 9, 0, 2};
  EXPECT_EQ(kv::transport::min_pci_delays(a, b),
            (kv::transport::pci_delay_structure{-5, 2, 7, -4, 9, -1, 2}));
}

TEST(PciDelays, WithoutAnOpenPortCodesOnlyBecomeCurrent) {
  kv::testing::SharedSandbox sandbox;
  EXPECT_EQ(kv::transport::get_pci_delays(), kv::transport::kDefaultSettingsPciDelays);
  EXPECT_EQ(kv::transport::saved_pci_delays(), kv::transport::kDefaultSavedPciDelays);
  int sent = 0;
  // The second hook counts the codes sent, so the 0 below shows that setting them reached no
  // probe.
  kv::transport::install_probe_protocol_hooks({nullptr, [&](std::uint16_t) { ++sent; }});
  kv::transport::set_pci_delays(kv::transport::calc_pci_delays(100));
  EXPECT_EQ(kv::transport::get_pci_delays(), kv::transport::calc_pci_delays(100));
  EXPECT_EQ(sent, 0);
  // Restoring brings back the set that was current before the change.
  kv::transport::restore_pci_delays();
  EXPECT_EQ(kv::transport::get_pci_delays(), kv::transport::kDefaultSettingsPciDelays);
}

}  // namespace
