// Decodes the probe command bytes as the probe firmware reads them.
#include "kvemu/probe/probe_model.h"

#include "kv/probe/scrambled_channel_format.h"
#include "kvemu/record_list.h"

namespace kvemu {
namespace {

constexpr std::uint8_t kAcknowledge = 0xEE;
constexpr std::uint8_t kEscapeControl = 7;
constexpr std::uint8_t kEscapeMemory = 4;
constexpr std::uint8_t kWriteMemoryWord = 2;
constexpr std::uint16_t kSwdConfirmation = 0x1111;

// Sub-commands of escape 7 with the number of argument bytes they take.
enum Control : std::uint8_t {
  read_status = 0,
  write_data = 1,
  write_control = 2,
  select_swd = 3,
  shift_swd = 4,
  shift_jtag = 5,
  shift_speed = 10,
  batched_commands = 20,
  swd_connect = 18,
  preset_a = 0x10,
  preset_b = 0x11,
  power_down = 34,
  power_up = 35,
  power_state = 47,
  close_probe = 51,
  run_updated_firmware = 144,
  upgrade_crc8 = 149,
  checked_block = 150,
  loopback_test = 148,
  extended_query = 162,
  application_update = 163,
  plain_logic_program = 128 + 31,
  scrambled_logic_program = 128 + 47,
};

void put_word(std::vector<std::uint8_t>& out, std::uint16_t w) {
  out.push_back(static_cast<std::uint8_t>(w >> 8));
  out.push_back(static_cast<std::uint8_t>(w));
}

}  // namespace

// Members are initialised in declaration order, so config_ and memory_ exist before the firmware
// members that are handed them.
ProbeModel::ProbeModel(ProbeModelConfig config) : config_(std::move(config)) {
  memory_.put_version_block(kVersionBlockAddress, "1.23", 0x5A5A);
}

std::optional<std::vector<std::uint8_t>> ProbeModel::handle_request(std::span<const std::uint8_t> payload) {
  // The index is taken before the request is recorded, so the first exchange is 0. Requests to a
  // pulled probe are recorded and numbered too, but run no command.
  const std::size_t exchange = observed_.exchanges.size();
  observed_.exchanges.emplace_back(payload.begin(), payload.end());
  if (pulled_from_ && exchange >= *pulled_from_) return std::nullopt;
  Reply reply = finish(run_command(payload));
  // The flip comes after finish(), so it hits the last byte that really goes out, which may be a
  // stray one.
  if (reply && !reply->empty() && corrupted_exchange_ == exchange) reply->back() ^= 0x5A;
  return reply;
}

// Exchange numbering goes on across a replug, so an index for a later fault still counts from the
// probe's first request.
void ProbeModel::replug() {
  corrupted_exchange_.reset();
  pulled_from_.reset();
  firmware_.power_up();
}

// Batched commands pass through here as well, so a batch of three that runs to its end adds four
// to the command count.
ProbeModel::Reply ProbeModel::run_command(std::span<const std::uint8_t> payload) {
  ++observed_.commands;
  if (payload.empty()) return std::nullopt;
  // An escape 7 without a sub-command matches none of the branches and counts as unknown.
  if (payload[0] == kEscapeControl && payload.size() >= 2) return control_command(payload.subspan(1));
  if (payload[0] == kEscapeMemory) return memory_read(payload.subspan(1));
  if (payload[0] == kWriteMemoryWord) return memory_write(payload.subspan(1));
  ++observed_.unknown_commands;
  return std::nullopt;
}

// The count, then each command behind its own 0xAA 0x55 frame header. The
// whole batch is checked before any command runs; a command that answers
// nothing ends the batch there. Only the acknowledges go back.
ProbeModel::Reply ProbeModel::run_batch(std::span<const std::uint8_t> args) {
  if (args.size() < 2) return std::nullopt;
  const std::size_t count = static_cast<std::size_t>(args[0] << 8 | args[1]);
  std::vector<std::span<const std::uint8_t>> commands;
  for (auto rest = args.subspan(2); !rest.empty();) {
    if (rest.size() < 4 || rest[0] != 0xAA || rest[1] != 0x55) return std::nullopt;
    const std::size_t n = static_cast<std::size_t>(rest[2] << 8 | rest[3]);
    if (n == 0 || rest.size() < 4 + n) return std::nullopt;
    const auto command = rest.subspan(4, n);
    // A batch inside a batch is refused, which also keeps run_batch() from recursing through
    // run_command().
    if (command.size() >= 2 && command[0] == kEscapeControl && command[1] == batched_commands)
      return std::nullopt;
    commands.push_back(command);
    rest = rest.subspan(4 + n);
  }
  if (commands.empty() || commands.size() != count) return std::nullopt;
  std::vector<std::uint8_t> acknowledges;
  // Commands that ran before a failing one keep their effects. If the second of three fails, one
  // acknowledge goes back and the third never runs; if the first fails, the result is an empty
  // reply and not silence.
  for (const auto command : commands) {
    const Reply reply = run_command(command);
    if (!reply || reply->empty() || reply->front() != kAcknowledge) break;
    acknowledges.push_back(kAcknowledge);
  }
  // This records the number of commands sent, even when the batch stopped early.
  append_record(observed_.batches, commands.size(), record_limit_);
  return acknowledges;
}

ProbeModel::Reply ProbeModel::finish(Reply reply) {
  // A silent request uses up no fault: the pending drops and stray bytes wait for the next request
  // that is answered. A batch passes here once, as a single reply.
  if (!reply) return reply;
  if (dropped_acknowledges_ > 0) {
    --dropped_acknowledges_;
    reply->erase(reply->begin());
  }
  reply->insert(reply->end(), stray_bytes_.begin(), stray_bytes_.end());
  stray_bytes_.clear();
  return reply;
}

ProbeModel::Reply ProbeModel::memory_read(std::span<const std::uint8_t> command) {
  if (command.size() != 3) return std::nullopt;
  const auto address = static_cast<std::uint16_t>(command[0] << 8 | command[1]);
  std::vector<std::uint8_t> reply{kAcknowledge};
  for (std::uint8_t i = 0; i < command[2]; ++i)
    reply.push_back(memory_.read(static_cast<std::uint16_t>(address + i)));
  return reply;
}

// Address high and low byte, then the value big-endian.
ProbeModel::Reply ProbeModel::memory_write(std::span<const std::uint8_t> command) {
  if (command.size() != 4) return std::nullopt;
  memory_.write_word(static_cast<std::uint16_t>(command[0] << 8 | command[1]),
                     static_cast<std::uint16_t>(command[2] << 8 | command[3]));
  return std::vector<std::uint8_t>{kAcknowledge};
}

// The program's reply words, big-endian; scrambled as one block on the channel.
ProbeModel::Reply ProbeModel::logic_program(std::span<const std::uint8_t> args, bool scrambled) {
  namespace channel = kv::probe::scrambled_channel;
  if (!logic_) return std::nullopt;
  std::vector<std::uint8_t> program(args.begin(), args.end());
  std::uint8_t key = 0;
  if (scrambled) {
    // On the scrambled channel the first four bytes only supply the key; the program proper starts
    // behind them.
    if (args.size() < 4) return std::nullopt;
    key = channel::key_of(std::uint32_t{args[0]} << 24 | std::uint32_t{args[1]} << 16 |
                          std::uint32_t{args[2]} << 8 | args[3]);
    program.assign(args.begin() + 4, args.end());
    for (std::size_t i = 0; i < program.size(); ++i) program[i] = channel::unscramble(key, i, program[i]);
  }
  const auto words = logic_->play(program);
  if (!words) return std::nullopt;
  std::vector<std::uint8_t> out;
  for (std::uint16_t w : *words) put_word(out, w);
  if (scrambled)
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = channel::scramble(key, i, out[i]);
  return out;
}

ProbeModel::Reply ProbeModel::extended_firmware_command(std::uint8_t sub,
                                                        std::span<const std::uint8_t> args) {
  auto data = boot_regions_.command(sub, args);
  // The listener runs after the boot regions have handled the restart, so it finds the new
  // versions and running state in place.
  if (sub == kv::probe::scrambled_channel::kRebootProbe && restart_listener_) restart_listener_();
  return data;
}

// Leaving the switch by break counts the command as unknown and stays silent. A direct return of
// nullopt is just as silent but is not counted.
ProbeModel::Reply ProbeModel::control_command(std::span<const std::uint8_t> command) {
  const std::uint8_t sub = command[0];
  const auto args = command.subspan(1);
  std::vector<std::uint8_t> reply{kAcknowledge};
  auto needs = [&](std::size_t n) { return args.size() == n; };
  switch (sub) {
    case read_status:
      if (!needs(0)) break;
      put_word(reply, config_.status_register);
      return reply;
    case write_data:
      if (!needs(1)) break;
      observed_.data_register = args[0];
      if (engine_) engine_->data_register_written(args[0]);
      return reply;
    case write_control:
      if (!needs(1)) break;
      observed_.control_register = args[0];
      return reply;
    case select_swd:
      if (!needs(1)) break;
      if (args[0] == 0) {
        observed_.swd = false;
        if (engine_) engine_->mode_selected(false);
      } else if (config_.swd_supported) {
        observed_.swd = true;
        if (engine_) engine_->mode_selected(true);
        put_word(reply, kSwdConfirmation);
      }
      return reply;
    case shift_swd:
    case shift_jtag:
    case swd_connect: {
      if (!engine_) break;
      // The cast holds because the ShiftKind values equal these three sub-command numbers: 4, 5
      // and 18.
      auto data = engine_->shift(static_cast<ShiftKind>(sub), args);
      if (!data) return std::nullopt;
      reply.insert(reply.end(), data->begin(), data->end());
      return reply;
    }
    case preset_a:
    case preset_b:
      // A preset is acknowledged whatever its length, and even when no engine is there to keep it.
      if (engine_) engine_->store_preset(sub, args);
      return reply;
    case batched_commands:
      // The batch builds its own acknowledges, so the one already in reply must not be sent in
      // front of them.
      if (auto acknowledges = run_batch(args)) return acknowledges;
      break;
    case shift_speed:
      if (!needs(1)) break;
      observed_.speed = args[0];
      if (engine_) engine_->speed_selected(args[0]);
      return reply;
    case power_down:
      if (!needs(0)) break;
      observed_.power_on = false;
      return reply;
    case power_up:
      if (!needs(1)) break;
      observed_.power_on = true;
      observed_.power_code = args[0];
      return reply;
    case power_state:
      if (!needs(0)) break;
      // Bit 15 says the power is on and the low byte carries the code: code 0x05 gives 0x8005.
      // After a power-down the word is 0, although the code is still stored.
      put_word(reply, observed_.power_on ? static_cast<std::uint16_t>(0x8000 | observed_.power_code) : 0);
      return reply;
    case close_probe:
      ++observed_.closed;
      return reply;
    case run_updated_firmware:
      if (!needs(0)) break;
      ++observed_.switched_to_updated_firmware;
      // The result is ignored, so the host gets its acknowledge whether or not the updated
      // firmware takes over; firmware().running() tells which one did.
      firmware_.command(sub, args);
      return reply;
    case checked_block: {
      if (args.empty()) break;
      std::uint8_t sum = 0;
      // The bytes 0x12 and 0x34 give 0x26, which goes back as the word 0x0026.
      for (std::uint8_t b : args) sum ^= b;
      observed_.checked_blocks.emplace_back(args.begin(), args.end());
      put_word(reply, sum);
      return reply;
    }
    case upgrade_crc8:
      if (!needs(0)) break;
      put_word(reply, config_.upgrade_crc8);
      return reply;
    case extended_query: {
      if (!config_.extended_firmware || !needs(1)) break;
      const auto found = config_.extended_versions.find(args[0]);
      // An image code without an entry reports version 0. Version 123 travels as 00 00 00 7B.
      const std::uint32_t v = found == config_.extended_versions.end() ? 0 : found->second;
      put_word(reply, static_cast<std::uint16_t>(v >> 16));
      put_word(reply, static_cast<std::uint16_t>(v));
      return reply;
    }
    case loopback_test:
      // The loop-back builds its whole reply, acknowledge included.
      return loopback(args);
    case application_update:
      if (!config_.extended_firmware || !needs(0)) break;
      reply.push_back(config_.requests_application_update ? 1 : 0);
      return reply;
    case plain_logic_program:
    case scrambled_logic_program: {
      auto data = logic_program(args, sub == scrambled_logic_program);
      if (!data) break;
      reply.insert(reply.end(), data->begin(), data->end());
      return reply;
    }
    default: {
      // The update firmware, the boot regions and the engine are asked in that order and the first
      // answer wins. An empty answer counts too and gives a bare acknowledge.
      if (auto data = firmware_.command(sub, args)) {
        reply.insert(reply.end(), data->begin(), data->end());
        return reply;
      }
      if (config_.extended_firmware) {
        auto data = extended_firmware_command(sub, args);
        // A restart yields no data, so without this check it would fall through to the engine and
        // could end up counted as unknown.
        if (boot_regions_.take_restart()) return std::nullopt;
        if (data) {
          reply.insert(reply.end(), data->begin(), data->end());
          return reply;
        }
      }
      if (!engine_) break;
      auto data = engine_->other_command(sub, args);
      if (!data) break;
      reply.insert(reply.end(), data->begin(), data->end());
      return reply;
    }
  }
  // Firmware that does not know a command, or its argument count, stays silent.
  ++observed_.unknown_commands;
  return std::nullopt;
}

}  // namespace kvemu
