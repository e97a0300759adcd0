// The process-wide prompter and desktop. The program uses the Qt ones; tests install fakes.
#pragma once

class IPrompter;
class IDesktop;
class IKeyboard;

// The installed prompter, or the Qt one when none is installed.
IPrompter& Prompter();
// The installed desktop, or the Qt one when none is installed.
IDesktop& Desktop();
// The installed keyboard state, or the real one.
IKeyboard& Keyboard();

// Installs P (not owned) until another is installed; nullptr goes back to the Qt one.
// Call on the GUI thread only.
void SetPrompter(IPrompter* P);
void SetDesktop(IDesktop* D);
void SetKeyboard(IKeyboard* K);

// Installs a prompter or desktop for the lifetime of the object and puts the previous back.
class TScopedSeams {
public:
    // A nullptr leaves that seam as it is.
    TScopedSeams(IPrompter* P, IDesktop* D, IKeyboard* K = nullptr);
    ~TScopedSeams();
    TScopedSeams(const TScopedSeams&) = delete;
    TScopedSeams& operator=(const TScopedSeams&) = delete;

private:
    IPrompter* FPrevPrompter;
    IDesktop* FPrevDesktop;
    IKeyboard* FPrevKeyboard;
};
