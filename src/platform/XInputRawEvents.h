#pragma once

#include <cstdint>

struct xcb_connection_t;

// A connection of its own to the display that receives XInput2 raw events of the given kinds
// (XCB_INPUT_XI_EVENT_MASK_RAW_*) from every master device, whichever window has the pointer. Null where
// there is no display or no XInput 2; the caller disconnects. `opcode`, when asked for, is the
// extension's major opcode, which the events carry.
xcb_connection_t* openXInputRawEvents(uint32_t mask, uint8_t* opcode = nullptr);
