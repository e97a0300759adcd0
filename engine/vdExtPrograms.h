// TExtPrograms: the user's external programs ("Open with..."), kept in "Programs.ini" in list
// order, and the rule that turns a program's parameters into an argument list. Engine-side (no
// widgets). GUI thread only.
#pragma once
#include "vdError.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TExtProgram {
public:
    QString Name = QStringLiteral("<Untitled>");
    // The program to start.
    QString Path;
    // The parameters; "<file>" stands for the focused image's path.
    QString Params;
    // A Qt key combination (modifiers | key); 0 for none.
    int Shortcut = 0;
};

class TExtPrograms {
public:
    QString FileName;
    std::vector<std::unique_ptr<TExtProgram>> Items;
    // Raised by Changed: after Add, Delete and LoadFromFile.
    std::function<void()> OnChange;

    int Count() const { return static_cast<int>(Items.size()); }
    TExtProgram* At(int Index) const;

    void Changed();
    int Add(std::unique_ptr<TExtProgram> Program);
    bool Delete(int Index);
    // Moves the entry at From to To; no OnChange.
    bool Move(int From, int To);

    // Replaces the list with the file's sections, in file order: the name is the section's name,
    // "Params" reads as "<file>" when the key is missing; entries without a path are dropped.
    void LoadFromFile(const QString& FileName);
    // Four lines a program: "[Name]", "Path=", "Params=", "Shortcut="; written as
    // TBookmarks::SaveToFile writes.
    [[nodiscard]] TStatus SaveToFile(const QString& FileName = QString()) const;
};

// The arguments a program gets for FileName: Params split into arguments as a command line is
// (blanks separate, double quotes group, "" inside quotes is one quote), then every "<file>"
// (matched case-sensitively) replaced inside each argument, so a path with blanks stays one
// argument. Empty Params give FileName alone.
QStringList ExpandProgramArguments(const QString& Params, const QString& FileName);
