/*
 * Holds the external programs in list order, loads and saves them as sections of a list file, and
 * turns a program's parameters into an argument list. Add, Delete and LoadFromFile end with
 * Changed, which calls OnChange when it is set; Move does not. SaveToFile called with no name
 * writes to FileName, which LoadFromFile set.
 */
#include "vdExtPrograms.h"

#include "TIniFile.h"
#include "vdListFile.h"
#include "vdShortCut.h"

TExtProgram* TExtPrograms::At(int Index) const
{
    // An index out of range, negative ones included, gives null; Delete and Move check their
    // indexes through this.
    return Index >= 0 && Index < Count() ? Items[static_cast<size_t>(Index)].get() : nullptr;
}

void TExtPrograms::Changed()
{
    if (OnChange)
        OnChange();
}

int TExtPrograms::Add(std::unique_ptr<TExtProgram> Program)
{
    Items.push_back(std::move(Program));
    Changed();
    return Count() - 1;
}

bool TExtPrograms::Delete(int Index)
{
    if (!At(Index))
        return false;
    Items.erase(Items.begin() + Index);
    Changed();
    return true;
}

bool TExtPrograms::Move(int From, int To)
{
    if (!At(From) || !At(To))
        return false;
    // To is checked against the count before the erase, so the insert stays in range: with three
    // items, From 0 and To 2 puts the first item last.
    auto P = std::move(Items[static_cast<size_t>(From)]);
    Items.erase(Items.begin() + From);
    Items.insert(Items.begin() + To, std::move(P));
    return true;
}

void TExtPrograms::LoadFromFile(const QString& AFileName)
{
    FileName = AFileName;
    // The old entries go even when the file gives no sections.
    Items.clear();
    for (const auto& [Section, Ini] : ReadListFileSections(AFileName)) {
        auto P = std::make_unique<TExtProgram>();
        P->Name = Section;
        P->Path = Ini.ReadString(Section, QStringLiteral("Path"), QString());
        P->Params = Ini.ReadString(Section, QStringLiteral("Params"), QStringLiteral("<file>"));
        P->Shortcut = TextToShortCut(Ini.ReadString(Section, QStringLiteral("Shortcut"), QString()));
        if (!P->Path.isEmpty())
            Items.push_back(std::move(P));
    }
    Changed();
}

TStatus TExtPrograms::SaveToFile(const QString& AFileName) const
{
    QString Text;
    for (const auto& P : Items)
        Text += ListFileSection(P->Name, {{QStringLiteral("Path"), P->Path},
                                          {QStringLiteral("Params"), P->Params},
                                          {QStringLiteral("Shortcut"), ShortCutToText(P->Shortcut)}});
    return WriteListFile(AFileName.isEmpty() ? FileName : AFileName, Text);
}

QStringList ExpandProgramArguments(const QString& Params, const QString& FileName)
{
    // Split first, then replace: a file name with blanks or quotes never splits or joins arguments.
    QStringList Args;
    QString Cur;
    bool InArg = false;
    bool Quoted = false;
    for (qsizetype I = 0; I < Params.size(); ++I) {
        const QChar C = Params[I];
        if (C == u'"') {
            InArg = true;
            // Only inside quotes does "" make one literal quote; outside quotes each quote toggles
            // quoting and starts an argument, so a "" outside quotes gives an empty argument.
            if (Quoted && I + 1 < Params.size() && Params[I + 1] == u'"') {
                Cur += u'"';
                ++I;
            } else {
                Quoted = !Quoted;
            }
        } else if (!Quoted && C.isSpace()) {
            if (InArg)
                Args << Cur;
            Cur.clear();
            InArg = false;
        } else {
            Cur += C;
            InArg = true;
        }
    }
    if (InArg)
        Args << Cur;
    // Params of blanks alone also give FileName alone.
    if (Args.isEmpty())
        return {FileName};
    for (QString& A : Args)
        A.replace(QStringLiteral("<file>"), FileName, Qt::CaseSensitive);
    return Args;
}
