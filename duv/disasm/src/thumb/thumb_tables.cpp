/*
 * Holds constant names that are looked up by position, so the order of the entries is what ties a
 * name to its encoding.
 */
#include "thumb_tables.h"

namespace kv::disasm::thumb {

const std::array<std::string_view, 16> thumb_condition_names = {
    "EQ", "NE", "CS", "CC", "MI", "PL", "VS", "VC", "HI", "LS", "GE", "LT", "GT", "LE", "AL", ""};

const std::array<std::string_view, 21> special_register_names = {
    "APSR",  "IAPSR", "EAPSR",   "XPSR",    "RSVD",        "IPSR",      "EPSR",
    "IEPSR", "MSP",   "PSP",     "RSVD",    "RSVD",        "RSVD",      "RSVD",
    "RSVD",  "RSVD",  "PRIMASK", "BASEPRI", "BASEPRI_MAX", "FAULTMASK", "CONTROL"};

// Below its leading 1 the index is read from bit 0 upwards, 0 as T and 1 as E: 6 is 0b110 and
// gives "TE".
const std::array<std::string_view, 16> it_mask_suffixes = {
    "", "", "T", "E", "TT", "ET", "TE", "EE", "TTT", "ETT", "TET", "EET", "TTE", "ETE", "TEE", "EEE"};

}  // namespace kv::disasm::thumb
