// TFExtPrograms: the "External Programs Manager", the twin of the bookmarks manager over the
// program list, with the parameters field and an executable picker.
#pragma once

#include "Form.Manage.List.h"

class TExtPrograms;

class TFExtPrograms : public TFListManager {
public:
    TFExtPrograms(TExtPrograms& Programs, QWidget* Parent = nullptr);
    ~TFExtPrograms() override;

    void bPathClick() override;
    // "Browse for folder..." of the parameters: the chosen folder is added as one more argument.
    void bParamsClick();

protected:
    int EntryCount() const override;
    TEntry Entry(int Index) override;
    int AddEntry() override;
    bool DeleteEntry(int Index) override;
    bool MoveEntry(int From, int To) override;

private:
    TExtPrograms& programs_;
};
