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
    if (Root.isEmpty())
        return !Folder.isEmpty();
    const QString R = QDir::cleanPath(QFileInfo(Root).absoluteFilePath());
    const QString F = QDir::cleanPath(QFileInfo(Folder).absoluteFilePath());
    return F == R || F.startsWith(R.endsWith(QLatin1Char('/')) ? R : R + QLatin1Char('/'));
}
