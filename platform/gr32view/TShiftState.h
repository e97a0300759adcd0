// Mouse buttons and the shift state (Shift, Alt, Ctrl, held buttons, double click) that the
// controls hand to their input handlers; plain types, so the engine can take them without Qt.
#pragma once
#include <cstdint>

enum class TMouseButton : uint8_t { Left, Right, Middle };

// Bit set of TShiftFlag values.
using TShiftState = uint16_t;
enum TShiftFlag : TShiftState {
    ssShift = 1u << 0,
    ssAlt = 1u << 1,
    ssCtrl = 1u << 2,
    ssLeft = 1u << 3,
    ssRight = 1u << 4,
    ssMiddle = 1u << 5,
    ssDouble = 1u << 6,
};
