// intval.h -- the system's integer rule for texts: leading white space skipped, an optional
// sign, decimal digits up to the first other character; no digits gives 0. The value is
// gathered in 64 bits and clamped to the 32-bit range, so no text can overflow it.
#pragma once

#include <cstdint>

int32_t int_value(const char *text);

// The same rule, unclamped (at most about +-1e12): for sums and differences that are clamped
// after they are computed, such as "#-N" and the -sditem value minus 1.
int64_t int_value64(const char *text);

// Clamps a 64-bit value to the 32-bit range.
int32_t clamp32(int64_t v);
