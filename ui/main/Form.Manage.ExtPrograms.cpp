/*
 * Adapts the external-program list to the generic list-manager dialog, passing captions and a true
 * flag. While the dialog exists, the list's change event refills it. Count, field pointers, add,
 * delete and move are forwarded to TExtPrograms. Two browse buttons are handled here: one fills
 * the executable path from a file picker, the other appends a chosen folder to the parameters as a
 * single argument.
 */
#include "Form.Manage.ExtPrograms.h"

#include "IPrompter.h"
#include "Seams.h"
#include "vdExtPrograms.h"

#include <QLineEdit>
#include <QToolButton>

TFExtPrograms::TFExtPrograms(TExtPrograms& Programs, QWidget* Parent)
    : TFListManager({QStringLiteral("External Programs Manager"), QStringLiteral("lbExtPrograms"),
                     QStringLiteral("Program Properties"), QStringLiteral("Executable:"),
                     QStringLiteral("New ExtProgram"), QStringLiteral("Delete ExtProgram"), true},
                    Parent),
      programs_(Programs)
{
    programs_.OnChange = [this] { RefreshList(); };
    // The parameters button is wired here, since only this dialog handles a folder argument.
    connect(bParams, &QToolButton::clicked, this, [this] { bParamsClick(); });
}

TFExtPrograms::~TFExtPrograms() { programs_.OnChange = nullptr; }

void TFExtPrograms::bPathClick()
{
    // Programs here carry no extension, so the picker lists every file.
    QString File = ePath->text();
    if (Prompter().OpenFileName(QStringLiteral("Browse for Executable"), QStringLiteral("All Files|*"), File))
        ePath->setText(File);
}

void TFExtPrograms::bParamsClick()
{
    QString Folder;
    // Returning on a cancel or an empty choice keeps the parameters free of a stray blank or an
    // empty argument.
    if (!Prompter().SelectFolder(QStringLiteral("Browse for Folder"), QString(), Folder) || Folder.isEmpty())
        return;
    // One argument however it is spelt: quoted when it holds a blank or a quote, quotes doubled.
    QString Arg = Folder;
    if (Arg.contains(QLatin1Char(' ')) || Arg.contains(QLatin1Char('"')) || Arg.contains(QLatin1Char('\t')))
        Arg = QLatin1Char('"') + Arg.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
    const QString Params = eParams->text().trimmed();
    // Trimming first leaves exactly one blank between the old text and the new argument, so "a "
    // plus b gives "a b".
    eParams->setText(Params.isEmpty() ? Arg : Params + QLatin1Char(' ') + Arg);
}

int TFExtPrograms::EntryCount() const { return programs_.Count(); }

TFListManager::TEntry TFExtPrograms::Entry(int Index)
{
    TExtProgram* P = programs_.At(Index);
    // All four field pointers are filled, parameters included, unlike bookmarks.
    return {&P->Name, &P->Path, &P->Params, &P->Shortcut};
}

int TFExtPrograms::AddEntry() { return programs_.Add(std::make_unique<TExtProgram>()); }

bool TFExtPrograms::DeleteEntry(int Index) { return programs_.Delete(Index); }

bool TFExtPrograms::MoveEntry(int From, int To) { return programs_.Move(From, To); }
