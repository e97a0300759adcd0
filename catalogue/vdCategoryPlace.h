// TCategoryPlace: where a category stands in the tree as the tree shows it, as the windows hand
// a rearranged tree to the organiser (which stores it through vdCatalogueSearch).
#pragma once

struct TCategoryPlace {
    int TagID = 0;
    int ParentID = -1;
    int Position = 0;
};
