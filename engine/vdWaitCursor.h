// TWaitCursor: shows the hourglass over the whole application while it lives (when Show is set
// and a GUI application runs) and puts the previous cursor back, also on an exception.
#pragma once

class TWaitCursor {
public:
    explicit TWaitCursor(bool Show = true);
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    bool shown_ = false;
};
