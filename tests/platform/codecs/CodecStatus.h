// For the codec tests: a codec's TStatus as the flag and message the tables compare.
#pragma once
#include "vdError.h"

#include <string>

// Ok() of Status; Error gets the codec's message (empty on success).
inline bool Took(const TStatus& Status, std::string& Error)
{
    Error = Status.Ok() ? std::string() : Status.Error().Message.toStdString();
    return Status.Ok();
}
