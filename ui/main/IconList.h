// The main window's numbered images: the icons its menus, toolbars and dialogs refer to by number
// (87 a script, 17 a folder, 4 refresh, 52 OK ...), and that a script's header may name. Drawn
// from the desktop style's standard icons. GUI thread (a QApplication must exist).
#pragma once
#include <QIcon>

// The number of images in the list (numbers 0 to ListIconCount() - 1).
int ListIconCount();
// The image numbered Image; an empty icon for a number outside the list.
QIcon ListIcon(int Image);
