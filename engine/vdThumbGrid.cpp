#include "vdThumbGrid.h"

#include <QFont>

TThumbGrid::TThumbGrid() = default;
TThumbGrid::~TThumbGrid() = default;
