// TCategory: one node of the user's category tree, mirroring one row of the catalogue table
// "Tags". The core's category list owns every category; everything else refers to a category by
// its TagID and resolves it through the core's dictionary, so no reference can outlive a deleted
// category.
#pragma once
#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class TCategory {
public:
    // Key of the "Tags" row; 0 until stored.
    int TagID = 0;
    // TagID of the parent; -1 = top level.
    int ParentID = -1;
    // The category's name (column "Label").
    QString Label;
    // Place among its siblings (column "Position").
    int Position = 0;
    // Flags as stored; bit 0 = the node is expanded in the category tree.
    int16_t Flags = 0;
    // Flags as the category tree set them since start-up; written back at shut-down when they differ.
    int16_t CurrentFlags = 0;
    // The category has been given a node while the category tree was built.
    bool InTree = false;
    // Created at the top level since start-up (AddCategory); False for categories read from the catalogue.
    bool IsRoot = false;
    // Number of items that carry the category, as counted for the category tree.
    uint16_t UsageCount = 0;
};

// The core's owning category list and its dictionary by TagID (non-owning).
using TCategoryList = std::vector<std::unique_ptr<TCategory>>;
using TCategoryDict = std::unordered_map<int, TCategory*>;
