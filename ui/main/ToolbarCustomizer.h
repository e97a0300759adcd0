// TToolbarCustomizer: which buttons a toolbar shows and how it draws them. Its entries are the
// toolbar's own buttons (each can be hidden or shown again, also the ones hidden from the start)
// and the offered actions (each can be added as a button, at the end of the customisable part).
// A button hidden or added stands for its action under the action's name, so the menus that
// show the same action are never touched. The state goes to and comes from INI-style lines.
// GUI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

#include <vector>

class QAction;
class QToolBar;

class TToolbarCustomizer {
public:
    struct TEntry {
        QString Key;     // the action's object name
        QString Caption; // as the menus show it, without "&" marks
        bool Shown = false;
        bool Offered = false; // an offered action, not one of the toolbar's own buttons
    };

    // Bar: the toolbar; its buttons from the start up to (not including) End are customisable
    // (End null: all of them). Offered: actions the user may add as buttons.
    TToolbarCustomizer(QToolBar* Bar, QAction* End, std::vector<QAction*> Offered);

    // The toolbar's own buttons in their order, then the offered actions not among them.
    std::vector<TEntry> Entries() const;
    // Shows or hides the button of Key (an offered action gets or loses its own button). False
    // for a key that is no entry.
    bool SetShown(const QString& Key, bool Shown);
    Qt::ToolButtonStyle ButtonStyle() const;
    void SetButtonStyle(Qt::ToolButtonStyle Style);

    // The state as "Hidden=", "Added=" and "ButtonStyle=" values; Restore applies what it knows
    // and skips names that no longer exist.
    void Save(QString& Hidden, QString& Added, int& Style) const;
    void Restore(const QString& Hidden, const QString& Added, int Style);

private:
    // A button's place. A widget button (a menu button) is hidden through its own toolbar
    // action; any other button is taken off the bar and put back, since its action may be
    // shown by menus too.
    struct TSlot {
        QString Key;
        QString Caption;
        QAction* Action = nullptr; // what stands on the bar
        bool Widget = false;
        bool Offered = false;
    };
    std::vector<TSlot> slots_;
    QToolBar* bar_;
    QAction* end_;

    int Find(const QString& Key) const;
    bool IsShown(const TSlot& Slot) const;
    // The first button after slot Index that stands on the bar, to insert in front of.
    QAction* InsertBefore(size_t Index) const;
};
