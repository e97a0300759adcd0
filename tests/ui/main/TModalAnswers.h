// Answers the main window's modal dialogs in tests through its RunModal hook, so no exec() ever
// runs: each dialog takes the next answer of the queue (an empty queue cancels) and leaves its
// title and what it showed at the start in Seen.
#pragma once

#include "Form.FileMoveCopy.h"
#include "Form.Filename.Edit.h"
#include "Form.Main.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <deque>
#include <functional>
#include <optional>

class TModalAnswers {
public:
    using TAnswer = std::function<int(QDialog&)>;
    struct TSeen {
        QString Title;
        QString Shown; // the rename dialog's name, the target dialog's folder
    };

    explicit TModalAnswers(TFMain& Main) : FMain(&Main)
    {
        Main.Hooks.RunModal = [this](QDialog& D) { return Run(D); };
    }
    ~TModalAnswers()
    {
        if (FMain)
            FMain->Hooks.RunModal = nullptr;
    }
    TModalAnswers(const TModalAnswers&) = delete;
    TModalAnswers& operator=(const TModalAnswers&) = delete;

    std::deque<TAnswer> Answers;
    std::vector<TSeen> Seen;

    // The rename dialog: Name typed whole into the name box with the extension box emptied, then
    // OK; nullopt presses Cancel.
    void Rename(std::optional<QString> Name)
    {
        Answers.push_back([Name](QDialog& D) {
            auto* E = dynamic_cast<TFEditFilename*>(&D);
            if (!E || !Name)
                return int(QDialog::Rejected);
            E->eFilename->setText(*Name);
            E->eExtension->clear();
            E->bOK->click();
            return E->result();
        });
    }
    // The rename dialog worked by Edit, which presses its buttons itself.
    void RenameWith(std::function<void(TFEditFilename&)> Edit)
    {
        Answers.push_back([Edit](QDialog& D) {
            auto* E = dynamic_cast<TFEditFilename*>(&D);
            if (!E)
                return int(QDialog::Rejected);
            Edit(*E);
            return E->result();
        });
    }
    // The target dialog: Folder typed into the path box, then the accept button; nullopt cancels.
    void Target(std::optional<QString> Folder, bool UpdateDB = true)
    {
        Answers.push_back([Folder, UpdateDB](QDialog& D) {
            auto* M = dynamic_cast<TFMoveCopy*>(&D);
            if (!M || !Folder)
                return int(QDialog::Rejected);
            M->GoTo(*Folder);
            if (M->cbUpdateDB->isEnabled())
                M->cbUpdateDB->setChecked(UpdateDB);
            M->bAccept->click();
            return M->result();
        });
    }
    int Count(const QString& Title) const
    {
        int N = 0;
        for (const TSeen& S : Seen)
            N += S.Title == Title;
        return N;
    }

private:
    int Run(QDialog& D)
    {
        QString Shown;
        if (auto* E = dynamic_cast<TFEditFilename*>(&D))
            Shown = E->NewName();
        else if (auto* M = dynamic_cast<TFMoveCopy*>(&D))
            Shown = M->Path();
        Seen.push_back({D.windowTitle(), Shown});
        if (Answers.empty())
            return int(QDialog::Rejected);
        TAnswer A = std::move(Answers.front());
        Answers.pop_front();
        return A(D);
    }

    QPointer<TFMain> FMain;
};
