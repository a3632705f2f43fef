// The descriptors this process has open, for tests that show a leak or a
// descriptor closed that should not have been.
#pragma once
#include <set>

// By number, from /proc/self/fd (the listing's own descriptor left out).
std::set<int> OpenDescriptors();
