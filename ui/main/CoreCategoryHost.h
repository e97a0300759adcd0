// TCoreCategoryHost: the category trees' view of the program, played by the browser core: the
// category list, the selection's assignments, renames, places and expanded nodes go through the
// core's commands; failures are shown through the prompter seam. GUI thread only.
#pragma once

#include "CategoryPanel.h"

#include <functional>

class TVireldo;

class TCoreCategoryHost : public ICategoryTreeHost {
public:
    // Core gives the core of the moment (null before it exists or after it is gone).
    explicit TCoreCategoryHost(std::function<TVireldo*()> Core);

    const TCategoryList& Categories() const override;
    const TCategoryDict& CategoryByID() const override;
    bool HasSelection() const override;
    bool AssignToSelection(const std::vector<int>& TagIDs, bool Add, const std::function<void()>& Refused) override;
    void SetCategoryExpanded(int TagID, bool Expanded) override;
    bool RenameCategory(int TagID, const QString& Label) override;
    bool SaveCategoryPlaces(const std::vector<TCategoryPlace>& Places) override;
    void CategoryProperties() override {}

    // Called after the selection's categories changed (the marks and counts follow).
    std::function<void()> OnAssigned;

private:
    TVireldo* Ready() const;
    std::function<TVireldo*()> core_;
};
