#include "IconList.h"

#include <QApplication>
#include <QStyle>

namespace {

constexpr int Count = 100;

// The numbers the program itself uses, with the picture that says what they stand for.
struct TNamedImage {
    int Image;
    QStyle::StandardPixmap Pixmap;
};
constexpr TNamedImage Named[] = {
    {1, QStyle::SP_ArrowUp},
    {3, QStyle::SP_ArrowDown},
    {4, QStyle::SP_BrowserReload},
    {8, QStyle::SP_FileDialogNewFolder},
    {9, QStyle::SP_TrashIcon},
    {10, QStyle::SP_TrashIcon},
    {11, QStyle::SP_DialogSaveButton},
    {15, QStyle::SP_DirLinkIcon},
    {17, QStyle::SP_DirIcon},
    {38, QStyle::SP_ArrowForward},
    {41, QStyle::SP_FileLinkIcon},
    {43, QStyle::SP_DirOpenIcon},
    {46, QStyle::SP_FileDialogContentsView},
    {52, QStyle::SP_DialogOkButton},
    {87, QStyle::SP_FileIcon},
    {93, QStyle::SP_FileDialogListView},
};

} // namespace

int ListIconCount() { return Count; }

QIcon ListIcon(int Image)
{
    if (Image < 0 || Image >= Count || !QApplication::style())
        return QIcon();
    for (const TNamedImage& N : Named)
        if (N.Image == Image)
            return QApplication::style()->standardIcon(N.Pixmap);
    // The other numbers take the style's pictures in their own order, so every number shows one.
    constexpr int Pixmaps = int(QStyle::SP_LineEditClearButton) + 1;
    return QApplication::style()->standardIcon(QStyle::StandardPixmap(Image % Pixmaps));
}
