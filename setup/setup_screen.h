// The setup program's screen picture: title banner, frame and labels, as a
// crunched image made from setup_screen.txt.
#pragma once
#include <string_view>

std::string_view SetupScreenImage();
