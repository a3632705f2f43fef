/*
 * Works out the column at which a piece with the centring code starts, by stripping or expanding
 * its codes on a copy and measuring what is left.
 */
#include "kit/output/centring.h"

#include <string>

#include "kit/link/text_helpers.h"
#include "kit/output/embedded_codes.h"

namespace {

constexpr int kLineWidth = 80;
constexpr int kMiddleColumn = 41;

// What a backquote code's removal takes after the backquote: its letter and
// parameters; the closing colon goes on its own.
bool InBackquoteCode(char c) { return IsBackquoteCodeLetter(c) || (IsBackquoteParamChar(c) && c != ':'); }

}  // namespace

size_t VisibleLength(std::string_view piece) {
  std::string copy(piece);
  for (size_t at; (at = copy.find('`')) != std::string::npos;) {
    size_t end = at + 1;
    while (end < copy.size() && InBackquoteCode(copy[end])) ++end;
    // Only one colon closes a code, so a second one counts as text.
    if (end < copy.size() && copy[end] == ':') ++end;
    copy.erase(at, end - at);
  }
  for (size_t at; (at = copy.find_first_of("\x06\x0b")) != std::string::npos;) {
    const std::string expansion = TextShownBy(std::string_view(copy).substr(at, 2));
    // A control byte that ends the piece has no letter after it to erase.
    copy.erase(at, at + 1 < copy.size() ? 2 : 1);
    copy.insert(0, expansion);
  }
  while (copy.find('\n') != std::string::npos) copy.pop_back();
  while (copy.find('\r') != std::string::npos) copy.pop_back();
  return copy.size();
}

std::optional<int> CentringColumn(std::string_view piece) {
  if (piece.size() < 3 || piece[0] != '`' || UpCaseChar(piece[1]) != 'C' || piece[2] != ':') return std::nullopt;
  const size_t length = VisibleLength(piece);
  // Five visible characters give 41 - 2 = 39; 80 give column 1, the lowest this yields.
  return length <= kLineWidth ? kMiddleColumn - static_cast<int>(length / 2) : 1;
}
