// The catalogue's image query that a search completes with its own condition (the scripts'
// Search): the folder ID and image ID of every image, folders joined.
#pragma once
#include <QString>

// The query's head with Tail on a line of its own; every backslash, Tail's included, becomes a
// line break (the form the searches write their conditions in).
[[nodiscard]] QString BuildImageQuery(const QString& Tail);
