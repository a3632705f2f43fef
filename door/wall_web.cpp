/*
 * Turns the stored wall entries into an HTML page or a JSON listing, both by way of the same step:
 * an author or a coded line becomes a vector of Cell, one per character. The page merges
 * neighbouring cells of one CSS class into spans; the listing writes arrays with one element per
 * cell. Both walk the entry numbers from 1 up and find each record through WallIndexOfNumber. No
 * state is kept between calls. For the page the style sheet has to be complete first, since the
 * policy in the head carries its hash.
 */
#include "door/wall_web.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "door/sha256.h"
#include "door/wall_display.h"
#include "platform/cp437.h"

namespace {

// The CGA/VGA text palette.
constexpr const char* kPalette[16] = {"#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
                                      "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
                                      "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

// Code page 437 bytes, compared with the stored author before any conversion to UTF-8.
constexpr std::string_view kClassMark = " \xE8 ";

bool Blinks(uint8_t colour) { return (colour & 0xF0) != 0; }

// One character as the screen shows it: its glyph and its colour.
struct Cell {
  uint8_t byte;
  uint8_t colour;
  // Null for a line's character, whose class then follows from its colour. Otherwise a string
  // literal, so nothing has to be freed.
  const char* cssClass;  // for an author's character, its class's rule
};

// A coded line is pairs of bytes, colour code first, then the character. An odd last byte has no
// partner and is dropped: five bytes give two cells. Testing i + 1 against the size also keeps an
// empty line from wrapping below zero.
std::vector<Cell> CodedCells(std::string_view coded) {
  std::vector<Cell> cells;
  for (size_t i = 0; i + 1 < coded.size(); i += 2)
    cells.push_back({static_cast<uint8_t>(coded[i + 1]), ColourOfCode(coded[i]), nullptr});
  return cells;
}

const char* ClassName(CharClass c) {
  switch (c) {
    case CharClass::Low: return "low";
    case CharClass::High: return "high";
    case CharClass::Norm: return "norm";
    default: return "none";
  }
}

// The author's characters in the name colours; 00h is drawn as Norm.
std::vector<Cell> AuthorCells(std::string_view author, const DoorConfig& config) {
  std::vector<Cell> cells;
  for (char ch : author) {
    const auto c = static_cast<uint8_t>(ch);
    const CharClass cls = ClassOf(c);
    // Any class but Low and High takes nn, so a byte that ClassName calls "none" still has a rule
    // on the page.
    const char* rule = cls == CharClass::Low ? "nl" : cls == CharClass::High ? "nh" : "nn";
    cells.push_back({c, ClassColor(c, config.NameColorLow, config.NameColorNorm, config.NameColorHigh), rule});
  }
  return cells;
}

// An author of spaces alone counts as blank, but a line of coded spaces does not, because it still
// yields cells.
bool IsEmpty(const WallEntry& e) {
  return CodedCells(e.line).empty() && e.author.find_first_not_of(' ') == std::string::npos;
}

// Cuts one mark from the end and leaves a mark elsewhere alone. The size is tested first because
// the subtraction is unsigned and would wrap for a shorter name.
std::string AuthorName(const std::string& author) {
  if (author.size() >= kClassMark.size() &&
      author.compare(author.size() - kClassMark.size(), kClassMark.size(), kClassMark) == 0)
    return author.substr(0, author.size() - kClassMark.size());
  return author;
}

void AppendHtmlText(std::string& out, uint8_t byte) {
  std::string glyph;
  AppendUtf8(glyph, Cp437ToUnicode(byte));
  // Escaping byte by byte works after the conversion because every byte of a multi-byte UTF-8
  // sequence is 80h or more and matches none of these cases.
  for (char c : glyph) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

// The names match the rules StyleSheet writes: colour 1Ch gives "f12 k", palette colour 12 and
// blinking.
std::string ColourClass(uint8_t colour) {
  std::string name = "f" + std::to_string(colour & 15);
  if (Blinks(colour)) name += " k";
  return name;
}

// Runs of one colour in one span each.
std::string Spans(const std::vector<Cell>& cells) {
  std::string out;
  size_t i = 0;
  while (i < cells.size()) {
    const std::string cls = cells[i].cssClass ? cells[i].cssClass : ColourClass(cells[i].colour);
    std::string text;
    size_t j = i;
    // Starts at i itself, so a run holds at least one cell and the outer loop moves on. Colours 7,
    // 7, 12 give a span of two characters and a span of one.
    for (; j < cells.size(); ++j) {
      const std::string next = cells[j].cssClass ? cells[j].cssClass : ColourClass(cells[j].colour);
      if (next != cls) break;
      AppendHtmlText(text, cells[j].byte);
    }
    out += "<span class=\"" + cls + "\">" + text + "</span>";
    i = j;
  }
  return out;
}

// Colour and blinking go into one rule, so an author's span needs a single class. 8Eh gives
// #FFFF55 with the animation, whose name must match the @keyframes in StyleSheet.
std::string RuleFor(const char* selector, uint8_t colour) {
  std::string rule = std::string(selector) + "{color:" + PcColourCss(colour);
  if (Blinks(colour)) rule += ";animation:quipblink 1s step-end infinite";
  return rule + "}\n";
}

std::string StyleSheet(const DoorConfig& config) {
  std::string css =
      "body{background:#000000;color:#AAAAAA;margin:1em;font-family:\"DejaVu Sans Mono\",\"Courier New\","
      "monospace}\n"
      "h1{font-size:1.2em;font-weight:normal;color:#FFFFFF}\n"
      ".wall{list-style:none;margin:0;padding:0}\n"
      ".entry{white-space:pre;min-height:1.25em;line-height:1.25em}\n"
      ".written{color:#555555;font-size:0.8em}\n"
      "@keyframes quipblink{50%{visibility:hidden}}\n"
      ".k{animation:quipblink 1s step-end infinite}\n";
  for (int c = 0; c < 16; ++c) css += ".f" + std::to_string(c) + "{color:" + kPalette[c] + "}\n";
  // The name colours by character class (low: lower-case consonants, norm:
  // the rest, high: digits and capitals), as the sysop set them.
  css += RuleFor(".nl", config.NameColorLow);
  css += RuleFor(".nn", config.NameColorNorm);
  css += RuleFor(".nh", config.NameColorHigh);
  return css;
}

void AppendJsonString(std::string& out, const std::string& utf8) {
  out += '"';
  for (char c : utf8) {
    // Unsigned, so that UTF-8 bytes of 80h and up are not taken for control characters where char
    // is signed.
    const auto b = static_cast<uint8_t>(c);
    // Markup characters too, so the listing can be put into a page as it is.
    if (b < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c == '\'') {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", b);
      out += esc;
    } else {
      out += c;
    }
  }
  out += '"';
}

// `each` must return a std::string that is already valid JSON, quotes included. No cells give
// "[]".
template <typename Each>
std::string JsonArray(const std::vector<Cell>& cells, Each each) {
  std::string out = "[";
  for (size_t i = 0; i < cells.size(); ++i) out += (i ? "," : "") + each(cells[i]);
  return out + "]";
}

std::string Utf8Of(const std::vector<Cell>& cells) {
  std::string bytes;
  for (const Cell& c : cells) bytes += static_cast<char>(c.byte);
  return Cp437ToUtf8(bytes);
}

}  // namespace

std::string PcColourCss(uint8_t colour) { return kPalette[colour & 15]; }

std::string WallHtmlPage(const WallContents& store, const DoorConfig& config, const std::string& written) {
  const std::string css = StyleSheet(config);
  // The browser hashes the exact text between the style tags, so css must go into the page
  // unchanged; even an added line break there would make it refuse the sheet.
  const auto digest = Sha256(css);
  const std::string policy = "default-src 'none'; style-src 'sha256-" + Base64(digest.data(), digest.size()) +
                             "'; img-src 'none'; base-uri 'none'; form-action 'none'";
  std::string out =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
      policy +
      "\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"generator\" content=\"QuipWall\">\n"
      "<title>QuipWall</title>\n"
      "<style>" +
      css +
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<main>\n"
      "<h1>QuipWall</h1>\n"
      "<ol class=\"wall\">\n";
  for (int number = 1; number <= kWallEntries; ++number) {
    const WallEntry& e = store.entries[WallIndexOfNumber(number)];
    const std::string n = std::to_string(number);
    out += "<li class=\"entry" + std::string(IsEmpty(e) ? " empty" : "") + "\" id=\"entry-" + n + "\" value=\"" + n +
           "\"><span class=\"author\">" + Spans(AuthorCells(e.author, config)) + "</span><span class=\"line\">" +
           Spans(CodedCells(e.line)) + "</span></li>\n";
  }
  // The stamp is the program's own text, but it is escaped all the same.
  std::string stamp;
  // The stamp also stands in the datetime attribute, where the escaped quotes keep it from ending
  // the value early.
  for (char c : written) AppendHtmlText(stamp, static_cast<uint8_t>(c));
  out += "</ol>\n<p class=\"written\">Written <time datetime=\"" + stamp + "\">" + stamp +
         "</time></p>\n</main>\n</body>\n</html>\n";
  return out;
}

std::string WallJson(const WallContents& store, const DoorConfig& config) {
  std::string out = "{\"name_colours\":{\"low\":" + std::to_string(config.NameColorLow) +
                    ",\"norm\":" + std::to_string(config.NameColorNorm) +
                    ",\"high\":" + std::to_string(config.NameColorHigh) + "},\n\"entries\":[\n";
  for (int number = 1; number <= kWallEntries; ++number) {
    const WallEntry& e = store.entries[WallIndexOfNumber(number)];
    // The mark is cut before the cells are made, so the name, its classes and its colours cover
    // the same characters.
    const std::vector<Cell> author = AuthorCells(AuthorName(e.author), config);
    const std::vector<Cell> line = CodedCells(e.line);
    const bool empty = IsEmpty(e);
    out += "{\"number\":" + std::to_string(number) + ",\"empty\":" + (empty ? "true" : "false") + ",\"author\":";
    // A blank author may still hold spaces; an empty entry lists "" and empty arrays instead. Its
    // text and colours need no such test, as its line has no cells.
    AppendJsonString(out, empty ? "" : Utf8Of(author));
    out += ",\"author_classes\":" + JsonArray(empty ? std::vector<Cell>{} : author, [](const Cell& c) {
             return "\"" + std::string(ClassName(ClassOf(c.byte))) + "\"";
           });
    out += ",\"author_colours\":" +
           JsonArray(empty ? std::vector<Cell>{} : author, [](const Cell& c) { return std::to_string(c.colour); });
    out += ",\"text\":";
    AppendJsonString(out, Utf8Of(line));
    out += ",\"colours\":" + JsonArray(line, [](const Cell& c) { return std::to_string(c.colour); }) + "}";
    out += number < kWallEntries ? ",\n" : "\n";
  }
  return out + "]}\n";
}
