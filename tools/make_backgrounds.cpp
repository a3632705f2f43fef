// Turns a readable screen picture into the display files a door shows:
//   make_backgrounds PICTURE.txt [DIRECTORY]   (default: the picture's own)
// writes NAME.ANS, NAME.AVT and NAME.ASC, NAME being the picture's file name
// without its extension (see background_screens.h for the three encodings).
// Self-contained, so it also builds without the project:
//   c++ -std=c++20 -I. tools/make_backgrounds.cpp -o make_backgrounds
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/background_screens.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_backgrounds PICTURE.txt [DIRECTORY]\n");
    return 2;
  }
  const std::string source = argv[1];
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    std::perror(source.c_str());
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  ScreenPicture pic;
  std::string error;
  if (!ParseScreenPicture(text.str(), pic, error) || !CheckBackgroundPicture(pic, error)) {
    std::fprintf(stderr, "%s: %s\n", source.c_str(), error.c_str());
    return 1;
  }

  const size_t slash = source.find_last_of('/');
  std::string dir = argc == 3 ? std::string(argv[2]) : slash == std::string::npos ? "." : source.substr(0, slash);
  if (dir.empty()) dir = "/";
  if (dir.back() != '/') dir += '/';
  std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
  name = name.substr(0, name.find_last_of('.'));

  for (const BackgroundFile& file : kBackgroundFiles) {
    const std::string path = dir + name + file.extension;
    const std::string bytes = file.encode(pic);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
