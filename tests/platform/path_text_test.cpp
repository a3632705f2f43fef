/*
 * Compares the program's path functions with std::filesystem::path as plain strings, so a
 * differing trailing slash or dot counts as a failure. Only the text matters; the paths need not
 * exist.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/path_text.h"

namespace {

// The program's own normalisation gives what the standard library's does.
TEST(PathText, LexicallyNormalAgreesWithTheStandardLibrary) {
  // By the library's rules "a/b/.." becomes "a/", "a/.." becomes ".", "/../a" becomes "/a", and
  // the empty path stays empty.
  const char* paths[] = {"",
                         "/",
                         "//a",
                         "///a/b",
                         ".",
                         "..",
                         "./",
                         "a",
                         "a/",
                         "a//b",
                         "a/./b",
                         "a/b/.",
                         "a/b/..",
                         "a/..",
                         "a/../..",
                         "../a",
                         "/..",
                         "/../a",
                         "/a/../../b",
                         "/tmp/x/../share/quipwall",
                         "a/b/../../c/",
                         "./a/./",
                         "../../a/b",
                         "/a/b/c/",
                         "a/../b/../"};
  for (const char* p : paths) {
    SCOPED_TRACE(p);
    EXPECT_EQ(LexicallyNormal(p), std::filesystem::path(p).lexically_normal().string());
  }
}

TEST(PathText, JoinAndParentAgreeWithTheStandardLibrary) {
  // An absolute second part replaces the first, so "a" and "/abs" give "/abs". Dots are kept: the
  // first pair gives "/usr/bin/../share/q".
  const char* pairs[][2] = {{"/usr/bin", "../share/q"}, {"/usr/bin/", "x"}, {"a", "/abs"}, {"", "x"}, {"/", "x"}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::string(pair[0]) + " + " + pair[1]);
    EXPECT_EQ(JoinPath(pair[0], pair[1]), (std::filesystem::path(pair[0]) / pair[1]).string());
  }
  // A bare name has an empty parent, while "/" is its own parent.
  for (const char* p : {"/usr/bin/quipwall", "/quipwall", "quipwall", "a/b", "/"}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(ParentPath(p), std::filesystem::path(p).parent_path().string());
  }
}

}  // namespace
