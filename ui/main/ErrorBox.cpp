#include "ErrorBox.h"

#include "Seams.h"

TMsgResult ShowError(const TError& E, TMsgIcon Icon, unsigned Buttons)
{
    if (E.Message.isEmpty() && E.Cause.isEmpty())
        return SafeDefault(Buttons);
    try {
        return Prompter().MessageBox(E.Caption, E.FullText(), Icon, Buttons);
    } catch (...) {
        return SafeDefault(Buttons);
    }
}
