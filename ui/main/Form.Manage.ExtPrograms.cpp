#include "Form.Manage.ExtPrograms.h"

#include "IPrompter.h"
#include "Seams.h"
#include "vdExtPrograms.h"

#include <QLineEdit>

TFExtPrograms::TFExtPrograms(TExtPrograms& Programs, QWidget* Parent)
    : TFListManager({QStringLiteral("External Programs Manager"), QStringLiteral("lbExtPrograms"),
                     QStringLiteral("Program Properties"), QStringLiteral("Executable:"),
                     QStringLiteral("New ExtProgram"), QStringLiteral("Delete ExtProgram"), true},
                    Parent),
      FPrograms(Programs)
{
    FPrograms.OnChange = [this] { RefreshList(); };
}

TFExtPrograms::~TFExtPrograms() { FPrograms.OnChange = nullptr; }

void TFExtPrograms::bPathClick()
{
    // Programs here carry no extension, so the picker lists every file.
    QString File = ePath->text();
    if (Prompter().OpenFileName(QStringLiteral("Browse for Executable"), QStringLiteral("All Files|*"), File))
        ePath->setText(File);
}

int TFExtPrograms::EntryCount() const { return FPrograms.Count(); }

TFListManager::TEntry TFExtPrograms::Entry(int Index)
{
    TExtProgram* P = FPrograms.At(Index);
    return {&P->Name, &P->Path, &P->Params, &P->Shortcut};
}

int TFExtPrograms::AddEntry() { return FPrograms.Add(std::make_unique<TExtProgram>()); }

bool TFExtPrograms::DeleteEntry(int Index) { return FPrograms.Delete(Index); }

bool TFExtPrograms::MoveEntry(int From, int To) { return FPrograms.Move(From, To); }
