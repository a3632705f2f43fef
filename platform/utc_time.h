// The wall clock in UTC, for stamps other programs read (a web page's time of
// writing); the manual clock of the tests does not apply.
#pragma once
#include <string>

// "2027-01-02T18:30:05Z".
std::string UtcTimestampNow();
