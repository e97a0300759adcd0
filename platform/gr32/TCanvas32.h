// TCanvas32: text on a TBitmap32 through QPainter, drawn straight into the bitmap's pixels
// (a QImage wraps the buffer, no copy). Only text goes through Qt; every other drawing primitive
// is TBitmap32's own. Needs a QGuiApplication; use on one thread at a time per bitmap.
#pragma once
#include "TColor32.h"
#include "TRect.h"

#include <QFont>
#include <QString>

class TBitmap32;

class TCanvas32 {
public:
    explicit TCanvas32(TBitmap32& bitmap) : bitmap_(bitmap) {}

    // The font of every text call.
    QFont Font;

    // Draws text inside rect (clipped to it) in colour with Qt alignment flags (Qt::AlignmentFlag
    // and Qt::TextFlag values, such as Qt::AlignCenter | Qt::TextSingleLine). The background shows
    // through (no box is filled). Raises the bitmap's Changed().
    void TextRect(const TRect& rect, const QString& text, TColor32 color, int flags) const;
    // Draws one line of text with its top-left corner at (x, y).
    void TextOut(int x, int y, const QString& text, TColor32 color) const;

    // Advance width and line height of text in Font, in pixels.
    int TextWidth(const QString& text) const;
    int TextHeight(const QString& text) const;
    // text cut at the end with an ellipsis so that it fits width pixels (unchanged when it fits).
    QString ElideRight(const QString& text, int width) const;

private:
    TBitmap32& bitmap_;
};
