// The update flow's state, shared by its source files only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kv/probe/firmware_update.h"
#include "kv/probe/probe_contact.h"
#include "kv/short_str.h"
#include "kv/transport/paradrv.h"

namespace kv::probe::probe_detail {

inline constexpr std::string_view kUpdateBannerLine = "Kelvane Probe Firmware Update - Copyright (c) Kelvane";

enum class NoticeState : std::uint8_t { started = 0, succeeded = 1, failed = 2 };

struct UpdateFlowState {
  // The probe of the last check; none before the first.
  std::optional<transport::TransportKind> transport;
  std::uint16_t current_version = 0;
  UpdateImageNames images;
  FoundImage latest;
  FoundImage second;
  FoundImage third;
  std::uint8_t update_kind_code = 0;
  NoticeState notice_state = NoticeState::started;
  ShortStr255 original_text;
  ShortStr255 current_text;
  ShortStr255 update_text;
  bool given_up = false;
  // At 3 or above the probe's firmware is not one this update knows.
  std::uint8_t family_code = 0;
  // The next check takes the probe's version as 0.
  bool force = false;
  UpdateProgressCallback progress;
  std::uint8_t progress_counter = 0;
};

UpdateFlowState& update_flow_state();

// Notices and status lines of an update (to the status window, the log and the host).
// One progress step; each library builds it its own way.
void update_status_line(std::string_view text);
// The host's notice of one progress step (request 7/1, kind 1).
void send_update_status_notice(std::string_view text);
void show_old_firmware_notice(std::string_view name);
void report_update_success();
void report_update_failure();
void reset_probe_link();

// For a network-connected on-board debug interface with an outdated
// application; each library builds it its own way.
void check_on_board_interface_application(std::string_view version_text);

// One classic attempt.
bool update_probe_firmware();
// A programmer whose newest image came from pattern 3 takes the kernel path.
bool programmer_kernel_path_chosen();
bool find_firmware_update_files();
bool latest_firmware_file_version(std::uint8_t kind);
std::uint8_t select_firmware_update_kind();

}  // namespace kv::probe::probe_detail
