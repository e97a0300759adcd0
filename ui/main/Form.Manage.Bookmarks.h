// TFBookmarks: the "Bookmarks Manager" over the bookmark list. While it exists the list's change
// event refills its list box; the main window takes the event back when the dialog closes.
#pragma once

#include "Form.Manage.List.h"

class TBookmarks;

class TFBookmarks : public TFListManager {
public:
    TFBookmarks(TBookmarks& Bookmarks, QWidget* Parent = nullptr);
    ~TFBookmarks() override;

    void bPathClick() override;

protected:
    int EntryCount() const override;
    TEntry Entry(int Index) override;
    int AddEntry() override;
    bool DeleteEntry(int Index) override;
    bool MoveEntry(int From, int To) override;

private:
    TBookmarks& bookmarks_;
};
