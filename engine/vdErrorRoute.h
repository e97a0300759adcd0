// TErrorRoute: where the core's failures and questions go. Held by the core (TVireldo::Errors());
// GUI thread only. An error the user must see now goes to OnError, which the window sets to show
// it (ErrorBox.h); a failure no caller waits for (workers, the folder watch, background saves) is
// only noted: kept as LastError, with its cause, and logged. Questions go to OnQuestion. The core
// detects and routes; only the window shows.
#pragma once
#include "vdError.h"
// The answers of a message box (a plain header of the prompter seam).
#include "../platform/shell/IPrompter.h"

#include <functional>

class TGuiPoster;

class TErrorRoute {
public:
    explicit TErrorRoute(const TGuiPoster& Poster) : poster_(Poster) {}
    TErrorRoute(const TErrorRoute&) = delete;
    TErrorRoute& operator=(const TErrorRoute&) = delete;

    // Shows an error the user must see now (a file that cannot be converted or shown, a search
    // while busy); the window sets it (ErrorBox.h). Unset, the error is only noted (NoteError).
    std::function<void(const TError& Error, TMsgIcon Icon)> OnError;
    // Asks the user a question; the window sets it (to the prompter seam). Unset, the answer is No
    // (Cancel, OK when neither is offered) and the question is noted.
    std::function<TMsgResult(const QString& Caption, const QString& Text, TMsgIcon Icon, unsigned Buttons)> OnQuestion;

    // The last error the core met: its message and the cause it caught. Failures no caller waits
    // for (a failed thumbnail save, a throwing handler) end here and in the log (NoteError).
    const TError& LastError() const { return lastError_; }
    // Keeps E as LastError and writes it, with its cause, to the log.
    void NoteError(TError E);
    // Forgets the last error (LastError empty).
    void ClearLastError() { lastError_ = {}; }
    // Shows E through OnError (unset: only noted) and notes it.
    void ReportError(TError E, TMsgIcon Icon);
    // Shows E through OnError and notes it: for failures of one step of a longer command that
    // goes on (a file of a list that could not be moved).
    void ReportFailure(TError E) { ReportError(std::move(E), TMsgIcon::Error); }
    // Asks through OnQuestion; unset, notes the question and answers as OnQuestion says.
    TMsgResult Ask(const QString& Caption, const QString& Text, TMsgIcon Icon, unsigned Buttons);

    // A write to the catalogue that failed where no caller waits for it (stored thumbnails, the
    // watch's reactions): noted, and told to the user through OnError once, on a later turn of
    // the event loop, until the next folder load (a full disk fails every batch of a scan).
    void NoteCatalogueWriteError(TError E);
    // The user was told of a failed catalogue write since the last folder load.
    [[nodiscard]] bool CatalogueWriteErrorTold() const { return catalogueWriteErrorTold_; }
    // A folder load begins: the next failed catalogue write is told again.
    void ResetCatalogueWriteErrorTold() { catalogueWriteErrorTold_ = false; }

private:
    const TGuiPoster& poster_;
    TError lastError_;
    bool catalogueWriteErrorTold_ = false;
};
