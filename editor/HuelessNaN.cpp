/*
 * Tests for NaN with std::isnan, true for either sign.
 */
#include "HuelessNaN.h"

#include <cmath>

bool IsNaN(double Value) { return std::isnan(Value); }
