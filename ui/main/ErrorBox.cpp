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

bool Report(const TStatus& Status, const QString& Caption)
{
    if (Status.Ok())
        return true;
    TError e = Status.Error();
    if (e.Caption.isEmpty())
        e.Caption = Caption;
    ShowError(e);
    return false;
}
