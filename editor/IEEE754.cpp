/*
 * Reports whether a double is NaN, using std::isnan.
 */
#include "IEEE754.h"

#include <cmath>

bool IsNaN(double Value)
{
    return std::isnan(Value);
}
