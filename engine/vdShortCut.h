// Keyboard shortcuts as the list files store them: a Qt key combination (modifiers | key, 0 for
// none) written in portable text such as "Ctrl+Shift+B".
#pragma once

#include <QString>

// "Ctrl+Shift+B"; empty for 0.
QString ShortCutToText(int ShortCut);
// The combination the text names; 0 for empty text or text that is not one single shortcut.
int TextToShortCut(const QString& Text);
