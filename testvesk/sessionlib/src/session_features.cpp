/*
 * Answers a host's special-feature calls. serve_special_feature takes the whole call: a sink code
 * is acted on first, then the call is logged, and a code that is not a sink code goes through the
 * switch in serve_session_feature, whose empty result sends it on to the forward function. The
 * cases change the shared session settings, show a dialog or hand over to the flash-load and
 * download routines. The code alone decides how the untyped value pointer is read, for instance as
 * text, a byte, a 32-bit number or a question record, so the two must match.
 */
#include "session_features.h"

#include <cstring>
#include <string>

#include "export_log.h"
#include "kv/kstring.h"
#include "kv/kvdialogs.h"
#include "kv/session/session_core.h"
#include "kv/sessionlib_api.h"
#include "kv/trace_log.h"
#include "session_downloads.h"
#include "session_flash_load.h"
#include "session_record.h"
#include "session_settings.h"

namespace kv::sessionlib {
namespace {

using SinkFunction = void (*)(const char* line);

enum FeatureCode : std::uint32_t {
  kDetachSink = KV_FEATURE_DETACH_DEBUG_OUTPUT,
  kAttachSink = KV_FEATURE_ATTACH_DEBUG_OUTPUT,
  kSetHostNote = KV_SESSION_FEATURE_SET_HOST_NOTE,
  kClearHostNote = KV_SESSION_FEATURE_CLEAR_HOST_NOTE,
  kSetProjectIdentifier = KV_SESSION_FEATURE_SET_PROJECT_IDENTIFIER,
  kShowInformation = KV_SESSION_FEATURE_SHOW_INFORMATION,
  kShowWarning = KV_SESSION_FEATURE_SHOW_WARNING,
  kAskQuestion = KV_SESSION_FEATURE_ASK_QUESTION,
  kSetHostApiLevel = KV_SESSION_FEATURE_SET_HOST_API_LEVEL,
  kSetConfigurationFile = KV_SESSION_FEATURE_SET_CONFIGURATION_FILE,
  kKeepStateProcedure = KV_SESSION_FEATURE_KEEP_STATE_PROCEDURE,
  kSetNoDelay = KV_SESSION_FEATURE_SET_NO_DELAY,
  kStartFlashLoad = KV_SESSION_FEATURE_START_FLASH_LOAD,
  kAddObjectFile = KV_SESSION_FEATURE_ADD_OBJECT_FILE,
  kEndFlashLoad = KV_SESSION_FEATURE_END_FLASH_LOAD,
  kSetEraseCommand = KV_SESSION_FEATURE_SET_ERASE_COMMAND,
  kUnlockBeforeErase = KV_SESSION_FEATURE_UNLOCK_BEFORE_ERASE,
  kAbandonDownload = KV_SESSION_FEATURE_ABANDON_DOWNLOAD,
  kSetProgrammingSequence = KV_SESSION_FEATURE_SET_PROGRAMMING_SEQUENCE,
  kSetRunAfterProgramming = KV_SESSION_FEATURE_SET_RUN_AFTER_PROGRAMMING,
};

// The host's question: the answer byte, then the text pointer, packed.
#pragma pack(push, 1)
struct QuestionRecord {
  std::uint8_t answer;
  const char* text;
};
#pragma pack(pop)
// The text pointer has to start at offset 1, right behind the answer byte. With 8-byte pointers
// the record is 9 bytes long; default alignment would move the pointer to offset 8 and
// ask_question would read it from the wrong place.
static_assert(sizeof(QuestionRecord) == 1 + sizeof(void*), "question record is packed");

const char* text_of(void* value) { return static_cast<const char*>(value); }

// The button that closed the dialog is ignored, so the answer is true however the user dismissed
// it.
bool show_message(void* value, hostlink::TMsgDlgType type) {
  hostlink::KVMessageDlg(true, copied_text(text_of(value)), type, {hostlink::mbOK}, 0);
  return true;
}

bool ask_question(void* value) {
  if (value == nullptr) return false;
  auto* question = static_cast<QuestionRecord*>(value);
  // A question nobody saw is never answered Yes.
  const std::int32_t answer = hostlink::KVMessageDlgDestructive(
      true, copied_text(question->text), hostlink::mtConfirmation, {hostlink::mbYes, hostlink::mbNo}, 0);
  // The reply travels back in the caller's own record: Yes gives 1, and No or any other dialog
  // result gives 0. The true returned afterwards says that the question was handled, not that it
  // was accepted.
  question->answer = answer == hostlink::mrYes ? 1 : 0;
  return true;
}

// Reads exactly one byte through the pointer. A null pointer leaves the setting as it was and
// answers false.
bool store_byte(void* value, std::uint8_t& setting) {
  if (value == nullptr) return false;
  setting = *static_cast<const std::uint8_t*>(value);
  return true;
}

bool store_u32(void* value, std::uint32_t& setting) {
  if (value == nullptr) return false;
  setting = *static_cast<const std::uint32_t*>(value);
  return true;
}

// The number is read into a local first, so a null pointer leaves no_delay untouched. Any nonzero
// number turns it on, 2 as well as 1.
bool store_no_delay(void* value) {
  std::uint32_t no_delay = 0;
  if (!store_u32(value, no_delay)) return false;
  session::session_core().no_delay = no_delay != 0;
  return true;
}

}  // namespace

bool is_sink_feature(std::uint32_t code) { return code == kDetachSink || code == kAttachSink; }

void serve_sink_feature(std::uint32_t code, void* value) {
  if (code == kDetachSink) {
    detach_debug_output();
    return;
  }
  // For the attach code the value is itself the function to call. A null one counts as a detach,
  // so no sink is installed that would call through null.
  auto sink = reinterpret_cast<SinkFunction>(value);
  if (sink == nullptr) {
    detach_debug_output();
    return;
  }
  // The lambda holds a copy of the function pointer, so the host's function must stay callable for
  // as long as the sink is attached.
  attach_debug_output([sink](const char* line) { sink(line); });
}

std::optional<bool> serve_session_feature(std::uint32_t code, bool set, void* value) {
  SessionSettings& settings = session_settings();
  switch (code) {
    case kSetHostNote:
      // When set is off the note stays as it is and the answer is false; the next two cases follow
      // the same rule.
      if (set) settings.host_note = copied_text(text_of(value));
      return set;
    case kClearHostNote:
      if (set) settings.host_note.clear();
      return set;
    case kSetProjectIdentifier:
      if (set) settings.project_identifier = sanitised_project_identifier(copied_text(text_of(value)));
      return set;
    case kShowInformation:
      return show_message(value, hostlink::mtInformation);
    case kShowWarning:
      return show_message(value, hostlink::mtWarning);
    case kKeepStateProcedure:
      keep_state_procedure(value);
      return true;
    case kAskQuestion:
      return ask_question(value);
    case kSetHostApiLevel:
      return store_u32(value, settings.host_api_level);
    case kSetNoDelay:
      return store_no_delay(value);
    case kStartFlashLoad:
      return Start_Flash_Load();
    case kAddObjectFile:
      // The test of set comes first, so a call with set off adds no file and does not even read
      // the text.
      return set && Add_Object_File(copied_text(text_of(value)));
    case kEndFlashLoad:
      return End_Flash_Load();
    case kSetEraseCommand:
      return Set_Erase_Command(copied_text(text_of(value)));
    case kUnlockBeforeErase:
      return set_unlock_before_erase();
    case kAbandonDownload:
      abandon_download();
      return true;
    case kSetConfigurationFile:
      // Unlike the host note, this code answers true even when set is off and nothing was stored.
      if (set) settings.configuration_file = copied_text(text_of(value));
      return true;
    case kSetProgrammingSequence:
      return store_byte(value, settings.programming_sequence);
    case kSetRunAfterProgramming:
      return store_byte(value, settings.run_after_programming);
    default:
      // Only an unlisted code gets here. A listed code that fails answers false instead, which
      // keeps it from being forwarded.
      return std::nullopt;
  }
}

bool serve_special_feature(std::uint32_t code, std::uint8_t set, void* value, ForwardFeature forward) {
  const bool sink_code = is_sink_feature(code);
  if (sink_code) serve_sink_feature(code, value);
  export_log("SPECIAL FEATURES: featurenum = " + kv::hex_text(code, 8));
  export_log("SPECIAL FEATURES: set_feature = " + result_text(set));
  bool answer = false;
  if (!sink_code) {
    const std::optional<bool> own = serve_session_feature(code, set != 0, value);
    // This tests whether an answer is present, not whether it is true: a false from the session's
    // own table stands and is not forwarded. The forwarded byte counts as true for any nonzero
    // value.
    answer = own ? *own : forward(code, set, value) != 0;
  }
  export_log("SPECIAL_FEATURES: result = " + result_text(answer));
  return answer;
}

}  // namespace kv::sessionlib
