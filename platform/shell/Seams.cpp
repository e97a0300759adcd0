/*
 * Keeps the process-wide prompter, desktop and keyboard as plain pointers, and each accessor falls
 * back to a function-local static Qt implementation while none is installed. TScopedSeams swaps
 * seams in and puts the saved pointers back on destruction. The file also holds the free helpers
 * declared with IPrompter: the safe default button, the answer of a box closed without a button,
 * and the folder containment test. IPrompter::MessageBox settles which button Enter presses before
 * handing the box to the implementation's ShowMessageBox.
 */
#include "Seams.h"

#include <QDir>
#include <QFileInfo>

#include "IKeyboard.h"
#include "TQtDesktop.h"
#include "TQtPrompter.h"

#include <QGuiApplication>

namespace {
IPrompter* GPrompter = nullptr;
IDesktop* GDesktop = nullptr;
IKeyboard* GKeyboard = nullptr;
} // namespace

IPrompter& Prompter()
{
    if (GPrompter)
        return *GPrompter;
    // The static is built on the first call made while nothing is installed, so a test that
    // installs a fake before any call never constructs the Qt prompter.
    static TQtPrompter QtPrompter;
    return QtPrompter;
}

IDesktop& Desktop()
{
    if (GDesktop)
        return *GDesktop;
    static TQtDesktop QtDesktop;
    return QtDesktop;
}

IKeyboard& Keyboard()
{
    if (GKeyboard)
        return *GKeyboard;
    static TQtKeyboard QtKeyboard;
    return QtKeyboard;
}

void SetPrompter(IPrompter* P) { GPrompter = P; }
void SetKeyboard(IKeyboard* K) { GKeyboard = K; }
void SetDesktop(IDesktop* D) { GDesktop = D; }

TScopedSeams::TScopedSeams(IPrompter* P, IDesktop* D, IKeyboard* K)
    : FPrevPrompter(GPrompter), FPrevDesktop(GDesktop), FPrevKeyboard(GKeyboard)
{
    // Only the non-null seams are replaced, but the destructor restores all three saved pointers,
    // so a seam set through SetPrompter, SetDesktop or SetKeyboard during the object's life is
    // undone as well.
    if (K)
        GKeyboard = K;
    if (P)
        GPrompter = P;
    if (D)
        GDesktop = D;
}

TScopedSeams::~TScopedSeams()
{
    GPrompter = FPrevPrompter;
    GDesktop = FPrevDesktop;
    GKeyboard = FPrevKeyboard;
}

Qt::KeyboardModifiers TQtKeyboard::Modifiers() { return QGuiApplication::queryKeyboardModifiers(); }

bool FolderWithinRoot(const QString& Root, const QString& Folder)
{
    // An empty Root holds any non-empty Folder; an empty Folder is outside it.
    if (Root.isEmpty())
        return !Folder.isEmpty();
    const QString R = QDir::cleanPath(QFileInfo(Root).absoluteFilePath());
    const QString F = QDir::cleanPath(QFileInfo(Folder).absoluteFilePath());
    // The added '/' keeps a sibling with the same prefix out: for Root "/a/b", Folder "/a/b/c" is
    // within while "/a/bc" is not. R already ends with '/' only when it is "/", where appending
    // would give "//".
    return F == R || F.startsWith(R.endsWith(QLatin1Char('/')) ? R : R + QLatin1Char('/'));
}

namespace {

// Turns a result into its bit, so it can be tested against a Buttons mask; a value outside the
// enum gives 0, which matches no button.
unsigned ButtonOf(TMsgResult R)
{
    switch (R) {
    case TMsgResult::OK:
        return mbOK;
    case TMsgResult::Cancel:
        return mbCancel;
    case TMsgResult::Yes:
        return mbYes;
    case TMsgResult::No:
        return mbNo;
    case TMsgResult::Abort:
        return mbAbort;
    case TMsgResult::Retry:
        return mbRetry;
    case TMsgResult::Ignore:
        return mbIgnore;
    }
    return 0;
}

} // namespace

TMsgResult SafeDefault(unsigned Buttons)
{
    // For mbYesNoCancel the loop stops at Cancel, for mbYesNo at No, for mbOK alone at OK.
    for (const TMsgResult R : {TMsgResult::Cancel, TMsgResult::No, TMsgResult::Abort, TMsgResult::OK,
                               TMsgResult::Ignore, TMsgResult::Retry, TMsgResult::Yes})
        if (Buttons & ButtonOf(R))
            return R;
    // A box without buttons shows OK.
    return TMsgResult::OK;
}

TMsgResult ClosedAnswer(unsigned Buttons)
{
    if (Buttons & mbCancel)
        return TMsgResult::Cancel;
    if (Buttons & mbAbort)
        return TMsgResult::Abort;
    if (Buttons & mbNo)
        return TMsgResult::No;
    // Reached only when neither Cancel, Abort nor No is offered: OK alone or no buttons gives OK,
    // and a box of only Retry or Yes gives Cancel.
    return (Buttons & mbOK) || Buttons == 0 ? TMsgResult::OK : TMsgResult::Cancel;
}

TMsgResult IPrompter::MessageBox(const QString& Caption, const QString& Text, TMsgIcon Icon, unsigned Buttons,
                                 std::optional<TMsgResult> Default)
{
    // A box with no buttons shows OK, so the default is picked among the buttons shown; Buttons
    // itself goes on unchanged to ShowMessageBox.
    const unsigned Shown = Buttons ? Buttons : unsigned(mbOK);
    // A Default that the box does not offer is ignored: Default No on mbOKCancel falls back to
    // SafeDefault, which gives Cancel.
    const TMsgResult Pressed = Default && (Shown & ButtonOf(*Default)) ? *Default : SafeDefault(Shown);
    return ShowMessageBox(Caption, Text, Icon, Buttons, Pressed);
}
