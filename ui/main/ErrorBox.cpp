#include "ErrorBox.h"

#include "Seams.h"

#include <QDebug>

TMsgResult ShowError(const TError& E, TMsgIcon Icon, unsigned Buttons)
{
    if (E.Message.isEmpty() && E.Cause.isEmpty())
        return SafeDefault(Buttons);
    // Closing on a quit signal no box shows any more; the error still reaches the session's log.
    if (Prompter().Abandoned())
        qWarning().noquote() << (E.Caption.isEmpty() ? QStringLiteral("Vireldo") : E.Caption) + QStringLiteral(": ") +
                                    E.FullText();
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
