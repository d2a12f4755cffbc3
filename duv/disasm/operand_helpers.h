#pragma once

// Everything a decoder builds its text from: the shared state, the fetch
// routines, numbers, registers, shifts, immediates and targets.
#include "disasm_environment.h"
#include "disasm_state.h"
#include "disasm_text.h"
#include "fetch.h"
#include "hex_text.h"
#include "register_text.h"
#include "shift_immediate.h"
#include "signed_number_value.h"
#include "target_text.h"
