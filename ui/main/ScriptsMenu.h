// TScriptsMenu: the scripts menu of the main window (tree or flat list with folder headers) and the
// script items at the attach points, built from the scripts folder; a click runs the script in
// the output window.
#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

class QAction;
class QMenu;
class TFScript;
class TScript;

class TScriptsMenu : public QObject {
public:
    // Menu: the scripts drop-down with its fixed items (Tag -1); Flat, Refresh: its "Flat list"
    // and "Refresh list". Placeholders are found among PlaceholderOwner's children.
    TScriptsMenu(TFScript& Script, QMenu& Menu, QAction* Flat, QAction* Refresh, QObject& PlaceholderOwner);

    // One attach point: its name and the placeholders that carry it.
    struct TScriptCategory {
        QString Name;
        std::vector<QObject*> Placeholders; // QAction (plain) or QMenu (submenu)
        std::vector<QAction*> Items;
    };
    const std::vector<TScriptCategory>& Categories() const { return categories_; }

    // Builds the menu and the attached items anew (not while a script runs).
    void Rebuild();
    // Runs the script of a menu item (its Tag) and shows the window when it has output.
    void RunItem(int Tag);
    // Opens a flat-view header's folder.
    std::function<void(const QString& Folder)> OpenFolder;

    // The letters, digits and "_" of Caption, "_" when nothing is left, "_" in front of a digit;
    // then "_" and a random number from 0 to 9998.
    static QString MakeComponentName(const QString& Caption);
    // The image number of a script's item: the header's "Icon" when it is 0 or more, else the
    // script image.
    static int ScriptImageOf(const TScript& Script);
    // The hint of a script's item.
    static QString ScriptHint(const TScript& Script);

private:
    void Register(const QString& Caption, QObject* Placeholder);
    QAction* NewScriptItem(TScript& Script, QObject* Parent);
    void Attach(TScript& Script, int Tag);
    void RunningChanged(bool Running);

    TFScript& FScript;
    QMenu& menu_;
    QPointer<QAction> flat_;
    QPointer<QAction> refresh_;
    std::vector<TScriptCategory> categories_;
    std::vector<QPointer<QObject>> built_; // items and submenus made by the last rebuild
};
