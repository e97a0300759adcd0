// TErrorRoute: noting, reporting and asking.
#include "vdErrorRoute.h"

#include "TGuiPoster.h"

#include <QDebug>

void TErrorRoute::NoteError(TError E)
{
    // The cause, when there is one, follows the message in parentheses; noquote keeps both
    // unquoted in the log.
    qWarning().noquote() << E.Message
                         << (E.Cause.isEmpty() ? QString() : QStringLiteral("(") + E.Cause + QStringLiteral(")"));
    lastError_ = std::move(E);
}

void TErrorRoute::ReportError(TError E, TMsgIcon Icon)
{
    if (OnError)
        OnError(E, Icon);
    // OnError sees E by reference before it is moved into NoteError, so this order must stay.
    NoteError(std::move(E));
}

TMsgResult TErrorRoute::Ask(const QString& Caption, const QString& Text, TMsgIcon Icon, unsigned Buttons)
{
    if (OnQuestion)
        return OnQuestion(Caption, Text, Icon, Buttons);
    NoteError(TError{Text, {}, Caption});
    // With both mbNo and mbCancel offered the answer is No; with neither, OK.
    return (Buttons & mbNo) ? TMsgResult::No : (Buttons & mbCancel) ? TMsgResult::Cancel : TMsgResult::OK;
}

void TErrorRoute::NoteCatalogueWriteError(TError E)
{
    NoteError(E);
    if (catalogueWriteErrorTold_)
        return;
    // Set before posting, so every later failure until the reset is only noted and posts nothing.
    catalogueWriteErrorTold_ = true;
    TError told{QStringLiteral("The catalogue could not be written. Pictures shown now may not be catalogued, and "
                               "their thumbnails are made again next time."),
                E.Cause.isEmpty() ? E.Message : E.Cause, QStringLiteral("Catalogue")};
    // Told on a later turn: the failure may lie inside a load step or the end of a scan.
    poster_.Post([this, told] {
        if (OnError)
            OnError(told, TMsgIcon::Error);
    });
}
