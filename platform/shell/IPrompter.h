// Every modal question, message box, input box and file or folder dialog goes through this seam,
// so that code below the windows and the tests never run a modal loop of their own.
#pragma once

#include <QString>

#include <optional>

enum class TMsgIcon { None, Information, Warning, Error, Question };

// Buttons of a message box; combine with |.
enum TMsgButtons : unsigned {
    mbOK = 1,
    mbCancel = 2,
    mbYes = 4,
    mbNo = 8,
    mbAbort = 16,
    mbRetry = 32,
    mbIgnore = 64,
    mbOKCancel = mbOK | mbCancel,
    mbYesNo = mbYes | mbNo,
    mbYesNoCancel = mbYes | mbNo | mbCancel,
    mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore,
    mbRetryCancel = mbRetry | mbCancel,
};

enum class TMsgResult { OK, Cancel, Yes, No, Abort, Retry, Ignore };

// The button Enter presses in a box of Buttons when the caller names none: the first offered of
// Cancel, No, Abort, OK, Ignore, Retry, Yes. A question that destroys or discards something is
// thus never answered by a stray Enter.
TMsgResult SafeDefault(unsigned Buttons);

class IPrompter {
public:
    virtual ~IPrompter() = default;

    // A message box, kept on top of the program's windows. Enter presses Default when the box
    // offers it, else the safe button (SafeDefault). Closing it without a button is Cancel (or No
    // when there is no Cancel button, OK for a box with only OK).
    TMsgResult MessageBox(const QString& Caption, const QString& Text, TMsgIcon Icon, unsigned Buttons,
                          std::optional<TMsgResult> Default = std::nullopt);
    // A one-line input box; Value holds the default and receives the answer. False on Cancel.
    virtual bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value) = 0;
    // A folder picker starting at StartFolder. False on Cancel.
    virtual bool SelectFolder(const QString& Caption, const QString& StartFolder, QString& Folder) = 0;
    // A folder picker that offers only Root and the folders below it (an empty Root: all),
    // starting at StartFolder. False on Cancel, and for an answer outside Root.
    virtual bool SelectFolderIn(const QString& Caption, const QString& Root, const QString& StartFolder,
                                QString& Folder) = 0;
    // File pickers. Filter is a "Name|*.ext;*.ext2|Name2|*.*" list. FileName holds the start
    // file or folder and receives the answer. False on Cancel.
    virtual bool OpenFileName(const QString& Caption, const QString& Filter, QString& FileName) = 0;
    virtual bool SaveFileName(const QString& Caption, const QString& Filter, QString& FileName) = 0;
    // The same starting on filter FilterIndex (1 = the Filter's first pair); FilterIndex receives
    // the filter chosen.
    virtual bool SaveFileName(const QString& Caption, const QString& Filter, QString& FileName, int& FilterIndex) = 0;

    // The program is closing: from now on every box is answered at once, without showing, as
    // closing it would answer (Cancel, No, False); a box open now answers so when it closes.
    void Abandon() { FAbandoned = true; }
    bool Abandoned() const { return FAbandoned; }

protected:
    // Shows the box; Default is one of its buttons.
    virtual TMsgResult ShowMessageBox(const QString& Caption, const QString& Text, TMsgIcon Icon, unsigned Buttons,
                                      TMsgResult Default) = 0;

private:
    bool FAbandoned = false;
};

// The answer of a box of Buttons that was closed without a button: Cancel, else Abort, else No,
// else OK.
TMsgResult ClosedAnswer(unsigned Buttons);

// True when Folder is Root or lies below it (an empty Root holds every folder); compared on the
// cleaned absolute paths, so "Root/../elsewhere" is outside.
bool FolderWithinRoot(const QString& Root, const QString& Folder);
