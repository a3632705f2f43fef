// Turns a readable screen picture into the crunched image a program draws:
//   crunch_screen PICTURE.txt [OUTPUT.inc]   (default: standard output)
// The output is the byte list for an array initializer (see screen_crunch.h
// for both formats). Self-contained, so it also builds without the project:
//   c++ -std=c++20 -I. tools/crunch_screen.cpp -o crunch_screen
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/screen_crunch.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: crunch_screen PICTURE.txt [OUTPUT.inc]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::perror(argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  ScreenPicture pic;
  std::string error;
  if (!ParseScreenPicture(text.str(), pic, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::string source = argv[1];
  source = source.substr(source.find_last_of('/') + 1);
  const std::string out = FormatByteList(CrunchScreen(pic), source);
  if (argc == 2) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << out;
  file.close();
  if (!file) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
