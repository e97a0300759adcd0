#include "vdShortCut.h"

#include <QKeySequence>

QString ShortCutToText(int ShortCut)
{
    if (ShortCut == 0)
        return QString();
    return QKeySequence(ShortCut).toString(QKeySequence::PortableText);
}

int TextToShortCut(const QString& Text)
{
    const QString T = Text.trimmed();
    if (T.isEmpty())
        return 0;
    const QKeySequence Seq = QKeySequence::fromString(T, QKeySequence::PortableText);
    // Only one key press counts; text that names none or several is no shortcut.
    if (Seq.count() != 1)
        return 0;
    const QKeyCombination C = Seq[0];
    if (C.key() == Qt::Key_unknown || C.key() == 0)
        return 0;
    // Text such as "Foo" parses to an unknown key; a round trip tells a real one.
    if (QKeySequence(C).toString(QKeySequence::PortableText).compare(T, Qt::CaseInsensitive) != 0)
        return 0;
    return C.toCombined();
}
