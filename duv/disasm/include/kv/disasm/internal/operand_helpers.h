#pragma once

// Everything a decoder builds its text from: the shared state, the fetch
// routines, numbers, registers, shifts, immediates and targets.
#include "kv/disasm/disasm_environment.h"
#include "kv/disasm/disasm_text.h"
#include "kv/disasm/internal/disasm_state.h"
#include "kv/disasm/internal/fetch.h"
#include "kv/disasm/internal/hex_text.h"
#include "kv/disasm/internal/register_text.h"
#include "kv/disasm/internal/shift_immediate.h"
#include "kv/disasm/internal/signed_number_value.h"
#include "kv/disasm/internal/target_text.h"
