// The keyboard state at the moment of asking (not taken from an event), behind a seam so tests
// can hold keys down.
#pragma once

#include <Qt>

class IKeyboard {
public:
    virtual ~IKeyboard() = default;
    virtual Qt::KeyboardModifiers Modifiers() = 0;
};

// The real keyboard, asked through the window system.
class TQtKeyboard : public IKeyboard {
public:
    Qt::KeyboardModifiers Modifiers() override;
};

// A keyboard for tests: holds whatever the test sets.
class TFakeKeyboard : public IKeyboard {
public:
    Qt::KeyboardModifiers Held = Qt::NoModifier;
    Qt::KeyboardModifiers Modifiers() override { return Held; }
};
