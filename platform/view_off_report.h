// Where the console view says why it cannot come up on the sysop's terminal
// (console_view.h): report(user, line) with the line shown there.
#pragma once
#include <string>

struct ViewOffReport {
  void* user = nullptr;
  void (*report)(void* user, const std::string& line) = nullptr;
};
