/*
 * Checks how echo messages are written, read and refused, as bytes with a fixed-size header, a
 * text and a NUL that ends it. FormatEchoMessage turns a wall line into such bytes;
 * ParseEchoMessage and ReadEchoMessage take them apart into an EchoLine or give a reason, and
 * OnelinerWallEntries makes wall entries of a one-liner message. The input comes from the
 * formatter itself, from text put together by hand or by Message(), and from a stored file.
 * ReadAsAClient is a second reader, apart from the parser, for the one-liner form. The tests share
 * helpers but no state, so their order does not matter.
 */
#include "door/echo_message.h"

#include <gtest/gtest.h>

#include <vector>

#include "door/echo_import.h"
#include "support/test_env.h"

namespace {

// The address, tag and origin return word for word in the MSGID, QUIPTAG and Origin lines the
// tests below expect, so a value changed here must be changed there too. The point is 0, and the
// address is then written 2:250/1 with no point. The format keeps its default; a test for another
// form sets it on its own copy.
EchoSettings BoardA() {
  EchoSettings s;
  s.linked = true;
  s.areaDir = "/area/";
  s.address = FtnAddress{2, 250, 1, 0};
  s.boardTag = "BBSA";
  s.origin = "The A board";
  return s;
}

// Reads a 16-bit header word, low byte first: the bytes FA 00 give 250. Each byte goes through
// uint8_t because char may be signed, and FA would otherwise widen to a negative number whose set
// high bits spoil the result. Both at and at + 1 must lie inside b.
uint16_t Word(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// 24 Dec 2026 09:37:05 local time.
time_t AWhile() {
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 mean December 2026. With tm_isdst at
  // -1 mktime finds out itself whether summer time holds, so the hour stays 09 in the machine's
  // own zone.
  struct tm t {};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 24;
  t.tm_hour = 9;
  t.tm_min = 37;
  t.tm_sec = 5;
  t.tm_isdst = -1;
  return mktime(&t);
}

TEST(EchoMessage, ANewMessageIsLocalUnsentWithItsKludgesAndOrigin) {
  const std::string msg = FormatEchoMessage("Countess \xE8 ", "/H/i", BoardA(), 0x6585a3f1, AWhile());
  // A hard stop, because substr throws when its start lies past the end of the string.
  ASSERT_GT(msg.size(), kMsgHeaderSize);
  // The length is given because a string made from the literal alone would stop at the NUL, and
  // the field's end would go unchecked.
  EXPECT_EQ(msg.substr(0, 9), std::string("Countess\0", 9));  // the name without the separator
  EXPECT_EQ(msg.substr(36, 4), std::string("All\0", 4));
  // The coded line holds pairs, a colour code and then a character: /H/i is H and i, each with the
  // code /. The subject takes the second of each pair.
  EXPECT_EQ(msg.substr(72, 3), std::string("Hi\0", 3));  // the line's characters
  EXPECT_EQ(msg.substr(144, 20), std::string("24 Dec 26  09:37:05\0", 20));
  EXPECT_EQ(Word(msg, 168), 1);                // originating node
  EXPECT_EQ(Word(msg, 172), 250);              // originating net
  EXPECT_EQ(Word(msg, 186), msgattr::kLocal);  // local, and not sent: the tosser scans it out
  // CHRS stands in a literal of its own because a hex escape takes in as many hex digits as
  // follow, and C is one: \x01C would be a single escape. M and Q are no hex digits, so the other
  // kludges need no split.
  const char kText[] =                         // with the NUL that ends it
      "\x01MSGID: 2:250/1 6585a3f1\r"
      "\x01"
      "CHRS: CP437 2\r"
      "\x01QUIPTAG: BBSA\r"
      "Countess \xE8 \r"
      "/H/i\r"
      "--- QuipWall\r"
      " * Origin: The A board (2:250/1)\r";
  // sizeof counts the literal's closing NUL, so this compares the message's end as well and shows
  // that nothing follows it.
  EXPECT_EQ(msg.substr(kMsgHeaderSize), std::string(kText, sizeof kText));
}

TEST(EchoMessage, LongTextsAreCutToTheirHeaderFields) {
  // A hundred pairs make 200 bytes of code but 100 characters to show, which is still more than
  // the subject field holds.
  std::string coded;
  for (int i = 0; i < 100; ++i) coded += "/x";
  const std::string msg = FormatEchoMessage(std::string(50, 'N') + " \xE8 ", coded, BoardA(), 1, AWhile());
  // The From field is 36 bytes and the subject 72, each with its NUL, which leaves room for 35 and
  // 71 characters. The subject's cut is counted after the colour codes are dropped.
  EXPECT_EQ(msg.substr(0, 36), std::string(35, 'N') + '\0');
  EXPECT_EQ(msg.substr(72, 72), std::string(71, 'x') + '\0');
  EchoLine back;
  std::string why;
  ASSERT_TRUE(ParseEchoMessage(msg, back, why)) << why;
  EXPECT_EQ(back.author, std::string(50, 'N') + " \xE8 ");  // the text keeps it whole
  EXPECT_EQ(back.line, coded);
}

TEST(EchoMessage, WhatIsWrittenReadsBack) {
  const std::string msg = FormatEchoMessage("Countess \xE8 ", "/H/i", BoardA(), 0xABC, AWhile());
  EchoLine back;
  std::string why;
  ASSERT_TRUE(ParseEchoMessage(msg, back, why)) << why;
  EXPECT_EQ(back.author, "Countess \xE8 ");
  EXPECT_EQ(back.line, "/H/i");
  EXPECT_EQ(back.boardTag, "BBSA");
  // The inner parentheses are needed: the preprocessor does not see braces as grouping, so the
  // commas would split the address into several macro arguments.
  EXPECT_EQ(back.from, (FtnAddress{2, 250, 1, 0}));
  // The serial is written as eight lower-case hex digits, so 0xABC gets five zeros in front.
  EXPECT_EQ(back.msgid, "2:250/1 00000abc");
  EXPECT_EQ(back.attr, msgattr::kLocal);
}

// As a tosser files a message that came in: the header's addresses cleared
// and the sent flag set, its own kludges added, SEEN-BY and PATH after the
// origin, and here a LF after every CR as some software writes.
TEST(EchoMessage, ATossedMessageReads) {
  std::string header(kMsgHeaderSize, '\0');
  header.replace(0, 3, "Bea");
  // Offset 186 is the low byte of the attribute word. To and subject stay empty in this header,
  // and the message must read all the same.
  header[186] = msgattr::kSent;
  const std::string text =
      "AREA:QUIPWALL\r\n"
      "\x01MSGID: 2:250/2@fidonet 5A0b\r\n"
      "\x01"
      "CHRS: CP437 2\r\n"
      "\x01TID: CrashMail II\r\n"
      "\x01QUIPTAG: BBSB\r\n"
      "--- \xE8 \r\n"  // an author who calls herself ---
      "2y\r\n"
      "--- QuipWall\r\n"
      " * Origin: B (2:250/2)\r\n"
      "SEEN-BY: 250/1 2\r\n"
      "\x01PATH: 250/2\r\n";
  EchoLine back;
  std::string why;
  ASSERT_TRUE(ParseEchoMessage(header + text + '\0', back, why)) << why;
  // The author's line begins like a tear line, so the reader may not end the wall's text at the
  // first line that starts with three dashes.
  EXPECT_EQ(back.author, "--- \xE8 ");
  EXPECT_EQ(back.line, "2y");
  EXPECT_EQ(back.boardTag, "BBSB");
  // The header's address words are all zero here, so this address can come only from the text.
  EXPECT_EQ(back.from, (FtnAddress{2, 250, 2, 0}));
  EXPECT_EQ(back.msgid, "2:250/2@fidonet 5A0b");  // whole, as every feed carries it
}

TEST(EchoMessage, DamagedMessagesAreRefused) {
  const std::string good = FormatEchoMessage("Ann \xE8 ", "/a", BoardA(), 7, AWhile());
  const std::string header = good.substr(0, kMsgHeaderSize);
  // Takes the first occurrence of a part out of a fresh copy, so the cases do not affect each
  // other. A part that is not in the message makes erase throw, so a misspelt one cannot pass
  // unnoticed.
  auto without = [&good](const std::string& part) {
    std::string s = good;
    s.erase(s.find(part), part.size());
    return s;
  };
  std::string noFromEnd = good;
  // Fills the whole From field, its last byte included, so no NUL is left inside it. The loop
  // below does the same to the 20 bytes of the date at 144.
  for (size_t i = 0; i < 36; ++i) noFromEnd[i] = 'F';
  std::string noDateEnd = good;
  for (size_t i = 144; i < 164; ++i) noDateEnd[i] = '9';
  // Each case damages one thing and names the reason expected. The two that insert rely on MSGID
  // being the first kludge: its ^A stays at kMsgHeaderSize and the new words go right behind it.
  // The old serial stays too, so 123456789 runs on into 00000007 and makes 17 digits. The cases
  // built on the bare header carry a QUIPTAG, without which they would count as other software's
  // messages.
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"empty file", "", "shorter than a message header"},
      {"half a header", good.substr(0, 100), "shorter than a message header"},
      {"a From field without its NUL", noFromEnd, "a header text runs past its field"},
      {"a date without its NUL", noDateEnd, "a header text runs past its field"},
      {"cut inside the text", good.substr(0, good.size() - 10), "the text has no end (cut short?)"},
      {"no MSGID", without("\x01MSGID: 2:250/1 00000007\r"), "no MSGID"},
      {"a MSGID without a serial", without(" 00000007"), "its MSGID does not end in a serial"},
      {"a MSGID with a serial too long",
       without("MSGID: 2:250/1 ").insert(kMsgHeaderSize + 1, "MSGID: 2:250/1 123456789"),
       "its MSGID does not end in a serial"},
      {"a MSGID with a control byte", without("MSGID: 2:250/1 ").insert(kMsgHeaderSize + 1, "MSGID: 2:250\x1b/1 "),
       "a control byte in its MSGID"},
      {"a header and the wall's tag alone", header + "\x01QUIPTAG: A\r" + '\0', "no MSGID"},
      {"no coded line", header + "\x01MSGID: 2:250/1 1\r\x01QUIPTAG: A\rAnn\r" + '\0', "no author and line"},
      {"no origin line", without(" * Origin: The A board (2:250/1)\r"), "no origin line"},
  };
  for (const Case& c : cases) {
    EchoLine back;
    std::string why;
    EXPECT_FALSE(ParseEchoMessage(c.bytes, back, why)) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
    // Only a message without its end may still be being written.
    const bool cut = why == "shorter than a message header" || why == "the text has no end (cut short?)";
    EXPECT_EQ(ReadEchoMessage(c.bytes, back, why), cut ? EchoRead::CutShort : EchoRead::Damaged) << c.name;
  }
}

// A message with the header fields given and these text lines, each ended by
// `end`, a NUL after them.
std::string Message(const std::string& from, const std::string& to, const std::string& subject,
                    const std::vector<std::string>& lines, const std::string& end = "\r") {
  // Each replace below swaps as many bytes as it puts in, so the header keeps its size and the
  // zeros around a text end it. A text must be shorter than its field (36, 36 and 72 bytes), or it
  // runs into the next one.
  std::string header(kMsgHeaderSize, '\0');
  header.replace(0, from.size(), from);
  header.replace(36, to.size(), to);
  header.replace(72, subject.size(), subject);
  header[186] = msgattr::kSent;
  std::string text;
  for (const std::string& l : lines) text += l + end;
  return header + text + '\0';
}

TEST(EchoMessage, EveryMsgidFormIsKeptWholeAndItsAddressFound) {
  // The address is zone:net/node with a point if there is one, and it may stand behind a # or an @
  // or before an @domain. Where none is found the expected address is the empty one, and the
  // message is still read.
  struct Case {
    const char* msgid;
    FtnAddress from;
  } cases[] = {
      {"2:250/1 6585a3f1", {2, 250, 1, 0}},
      {"2:250/1.3@fidonet 0000abcd", {2, 250, 1, 3}},
      {"fidonet#2:250/1 1234", {2, 250, 1, 0}},
      {"1512.fsx_dat@21:1/176 2c2b9a11", {21, 1, 176, 0}},
      {"<a1b2@example.org> 0badcafe", {}},  // a gateway's: no FTN address in it
      {"\"The Board\"@21:1/5 00000001", {21, 1, 5, 0}},
  };
  for (const Case& c : cases) {
    // The origin line names 2:250/2, an address none of the cases expects, so a reader that took
    // the sender from there would fail, the gateway's case included.
    const std::string bytes = Message("Bea", "All", "hi",
                                      {std::string("\x01MSGID: ") + c.msgid, "\x01QUIPTAG: B", "Bea \xE8 ", "/h/i",
                                       "--- QuipWall", " * Origin: B (2:250/2)"});
    EchoLine back;
    std::string why;
    ASSERT_TRUE(ParseEchoMessage(bytes, back, why)) << c.msgid << ": " << why;
    EXPECT_EQ(back.msgid, c.msgid);
    EXPECT_EQ(back.from, c.from) << c.msgid;
  }
}

// What other software puts in a shared echo is none of the wall's business:
// it is told apart from a damaged wall message, and no line is made of it.
TEST(EchoMessage, OtherSoftwaresMessagesAreToldApart) {
  // None of these has a QUIPTAG or is addressed to IBBS1LINE. The last has no MSGID either, which
  // is damage only in a message meant for the wall.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"a robot's weekly report",
       Message("Stats Robot", "All", "Weekly report",
               {"\x01MSGID: 21:1/100 12345678", "Top callers this week", "------------------------------",
                "1. Bea  41 calls", "--- StatsBot 1.0", " * Origin: Hub (21:1/100)"})},
      {"a last-callers record", Message("Bea", "IBBSLASTCALL", "InterBBS LastCallers",
                                        {"\x01MSGID: 1512.fsx_dat@21:1/176 2c2b9a11", "Bea", "The Board", "Somewhere",
                                         "--- Mystic", " * Origin: The Board (21:1/176)"})},
      {"a message with no kludges at all", Message("Cy", "All", "Hello", {"Hi all", "Cy"})},
  };
  for (const Case& c : cases) {
    EchoLine back;
    std::string why;
    EXPECT_EQ(ReadEchoMessage(c.bytes, back, why), EchoRead::OtherSoftware) << c.name << ": " << why;
  }
}

// The one-liner convention as the public clients write it: each message goes
// to IBBS1LINE under "InterBBS Oneliner" with Author, Source and one to ten
// Oneliner lines.
TEST(EchoMessage, OnelinerMessagesAsTheClientsWriteThem) {
  const std::string kMsgid = "\x01MSGID: 1512.fsx_dat@21:1/176 2c2b9a11";
  const std::vector<std::string> kEnd = {"--- Mystic BBS v1.12", " * Origin: The Board (21:1/176)"};
  // Puts the MSGID before the given lines and the tear and origin lines after them. The case
  // without a MSGID has to list its lines itself.
  auto lines = [&](std::vector<std::string> middle) {
    std::vector<std::string> all = {kMsgid};
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), kEnd.begin(), kEnd.end());
    return all;
  };
  std::vector<std::string> eleven = {"Author: Zed", "Source: Far"};
  for (int i = 1; i <= 11; ++i) eleven.push_back("Oneliner: line " + std::to_string(i));
  // The oneliners are expected as sent, with their pipe codes, and only firstEntry shows them
  // coded: |12hot becomes 4h4o4t, and text without a colour gets / before each character. UTF-8
  // text is expected in CP437, so the bytes C3 AB become 89. The field why counts only for
  // messages that are refused.
  struct Case {
    const char* name;
    std::string bytes;
    EchoRead result;
    std::string author, source;
    std::vector<std::string> oneliners;
    std::string why;
    std::string firstEntry;  // the first line's coded entry on the wall
  } cases[] = {
      {"script client, CR ends, a pipe code",
       Message("Zed", "IBBS1LINE", "InterBBS Oneliner",
               lines({"Author: Zed", "Source: Far Point", "Oneliner: |12hot"})),
       EchoRead::Line,
       "Zed",
       "Far Point",
       {"|12hot"},
       "",
       "4h4o4t"},
      {"door client, CR LF ends",
       Message("Zed", "IBBS1LINE", "InterBBS Oneliner",
               lines({"Author: Zed", "Source: Far", "Oneliner: one", "Oneliner: two"}), "\r\n"),
       EchoRead::Line,
       "Zed",
       "Far",
       {"one", "two"},
       "",
       "/o/n/e"},
      {"keywords in any case, leading blanks, the header in other case",
       Message("Zed", "ibbs1line", "interbbs oneliner", lines({"  AUTHOR:  Zed ", " source:Far", "\toneliner: x"})),
       EchoRead::Line,
       "Zed",
       "Far",
       {"x"},
       "",
       "/x"},
      {"UTF-8 text with its CHRS kludge",
       Message("Zoe", "IBBS1LINE", "InterBBS Oneliner",
               lines({"\x01"
                      "CHRS: UTF-8 4",
                      "Author: Zo\xc3\xab", "Source: Caf\xc3\xa9", "Oneliner: \xe2\x96\x91 ok"})),
       EchoRead::Line,
       "Zo\x89",
       "Caf\x82",
       {"\xb0 ok"},
       "",
       "/\xb0/ /o/k"},
      {"more than ten lines: the first ten",
       Message("Zed", "IBBS1LINE", "InterBBS Oneliner", lines(eleven)),
       EchoRead::Line,
       "Zed",
       "Far",
       {"line 1", "line 2", "line 3", "line 4", "line 5", "line 6", "line 7", "line 8", "line 9", "line 10"},
       "",
       "/l/i/n/e/ /1"},
      {"no Author line",
       Message("Zed", "IBBS1LINE", "InterBBS Oneliner", lines({"Source: Far", "Oneliner: x"})),
       EchoRead::Damaged,
       "",
       "",
       {},
       "no Author line",
       ""},
      {"no Oneliner line",
       Message("Zed", "IBBS1LINE", "InterBBS Oneliner", lines({"Author: Zed", "Source: Far"})),
       EchoRead::Damaged,
       "",
       "",
       {},
       "no Oneliner line",
       ""},
      {"no MSGID",
       Message("Zed", "IBBS1LINE", "InterBBS Oneliner", {"Author: Zed", "Oneliner: x", kEnd[0], kEnd[1]}),
       EchoRead::Damaged,
       "",
       "",
       {},
       "no MSGID",
       ""},
  };
  for (const Case& c : cases) {
    EchoLine back;
    std::string why;
    EXPECT_EQ(ReadEchoMessage(c.bytes, back, why), c.result) << c.name << ": " << why;
    // A refused message has only its reason to compare; there is no line to put on the wall.
    if (c.result != EchoRead::Line) {
      EXPECT_EQ(why, c.why) << c.name;
      continue;
    }
    EXPECT_EQ(back.kind, EchoKind::Oneliner) << c.name;
    EXPECT_EQ(back.author, c.author) << c.name;
    EXPECT_EQ(back.source, c.source) << c.name;
    EXPECT_EQ(back.oneliners, c.oneliners) << c.name;
    EXPECT_EQ(back.msgid, "1512.fsx_dat@21:1/176 2c2b9a11") << c.name;
    EXPECT_EQ(back.from, (FtnAddress{21, 1, 176, 0})) << c.name;
    // And on the wall: an entry for each line, behind Author@Source.
    std::vector<WallEntry> entries;
    ASSERT_TRUE(OnelinerWallEntries(back, entries, why)) << c.name << ": " << why;
    // A hard stop, because entries[0] is read next. Each case that gets this far lists at least
    // one line, so equal sizes mean the first entry exists.
    ASSERT_EQ(entries.size(), c.oneliners.size()) << c.name;
    EXPECT_EQ(entries[0].author, c.author + "@" + c.source + " \xE8 ") << c.name;
    EXPECT_EQ(entries[0].line, c.firstEntry) << c.name;
  }
}

// How the clients read a message of the convention: the header's To and
// Subject pick it; the text's lines, ended by CR with a LF after it or not,
// give Author, Source and the Oneliner lines by their keywords; kludge lines
// (^A) are no text.
struct ClientReading {
  bool picked = false;
  std::string author, source;
  std::vector<std::string> oneliners;
};

// Shares nothing with the parser but the header's size, so a form that FormatEchoMessage and
// ParseEchoMessage agree on but the clients could not read still fails a test. The bytes must hold
// at least a whole header.
ClientReading ReadAsAClient(const std::string& bytes) {
  ClientReading r;
  // Reads from the offset to the next NUL, so a header text without its own NUL would take in the
  // field behind it and not match.
  auto field = [&bytes](size_t at) { return std::string(bytes.c_str() + at); };
  r.picked = field(36) == "IBBS1LINE" && field(72) == "InterBBS Oneliner";
  std::string text = bytes.substr(kMsgHeaderSize);
  text = text.substr(0, text.find('\0'));
  size_t pos = 0;
  while (pos < text.size()) {
    // A last line without a CR runs to the end of the text, and pos is then set to the end so that
    // the loop stops.
    size_t cr = text.find('\r', pos);
    std::string line = text.substr(pos, cr == std::string::npos ? std::string::npos : cr - pos);
    pos = cr == std::string::npos ? text.size() : cr + 1;
    // The text is split at CR alone, so the LF of a CR LF pair arrives at the front of the next
    // line.
    if (!line.empty() && line[0] == '\n') line.erase(0, 1);
    // The keyword must stand at the very start, which also keeps kludge lines out, since those
    // begin with ^A. The numbers 8 and 10 are the keywords' lengths with colon and blank. A second
    // Author or Source replaces the first, while Oneliner lines add up.
    if (line.rfind("Author: ", 0) == 0) r.author = line.substr(8);
    if (line.rfind("Source: ", 0) == 0) r.source = line.substr(8);
    if (line.rfind("Oneliner: ", 0) == 0) r.oneliners.push_back(line.substr(10));
  }
  return r;
}

TEST(EchoMessage, ALineGoesOutInTheOnelinerConvention) {
  EchoSettings s = BoardA();
  s.format = EchoFormat::Oneliner;
  s.boardName = "The A Board";
  // Read in pairs the line has a blank after /H/i and then ;t, a letter in another colour; the
  // codes go and "Hi there" is left.
  const std::string msg = FormatEchoMessage("Countess \xE8 ", "/H/i/ ;t/h/e/r/e", s, 0x6585a3f1, AWhile());
  const ClientReading read = ReadAsAClient(msg);
  EXPECT_TRUE(read.picked);
  EXPECT_EQ(read.author, "Countess");
  EXPECT_EQ(read.source, "The A Board");
  EXPECT_EQ(read.oneliners, std::vector<std::string>{"Hi there"});  // plain text, no colour codes
  EXPECT_EQ(msg.substr(0, 9), std::string("Countess\0", 9));
  // No QUIPTAG is written in this form, and the name under Source is boardName, not the tag or the
  // origin text.
  const char kText[] =
      "\x01MSGID: 2:250/1 6585a3f1\r"
      "\x01"
      "CHRS: CP437 2\r"
      "Author: Countess\r"
      "Source: The A Board\r"
      "Oneliner: Hi there\r"
      "--- QuipWall\r"
      " * Origin: The A board (2:250/1)\r";
  EXPECT_EQ(msg.substr(kMsgHeaderSize), std::string(kText, sizeof kText));
  // Read back here it is a one-liner of this board's.
  EchoLine back;
  std::string why;
  ASSERT_TRUE(ParseEchoMessage(msg, back, why)) << why;
  EXPECT_EQ(back.kind, EchoKind::Oneliner);
  EXPECT_EQ(back.msgid, "2:250/1 6585a3f1");
  EXPECT_EQ(back.from, BoardA().address);
}

// Both at once: one message that the clients read as a one-liner and a wall
// reads with its colours.
TEST(EchoMessage, BothFormsInOneMessage) {
  EchoSettings s = BoardA();
  s.format = EchoFormat::Both;
  s.boardName = "The A Board";
  const std::string msg = FormatEchoMessage("Countess \xE8 ", "/H;i", s, 7, AWhile());
  const ClientReading read = ReadAsAClient(msg);
  EXPECT_TRUE(read.picked);
  EXPECT_EQ(read.author, "Countess");
  EXPECT_EQ(read.oneliners, std::vector<std::string>{"Hi"});
  EchoLine back;
  std::string why;
  ASSERT_TRUE(ParseEchoMessage(msg, back, why)) << why;
  // The header fits the convention here too, but the wall's own form wins, so the line comes back
  // with its ; code instead of as plain "Hi".
  EXPECT_EQ(back.kind, EchoKind::QuipWall);
  // In this form the author comes back without the separator, unlike in the wall's form alone.
  EXPECT_EQ(back.author, "Countess");
  EXPECT_EQ(back.line, "/H;i");
  EXPECT_EQ(back.boardTag, "BBSA");
}

// A message as crashmail itself filed it on the receiving board, from the
// two-board run.
TEST(EchoMessage, AMessageCrashmailTossedReads) {
  const std::string bytes = ReadFile(QUIP_SOURCE_DIR "/tests/fuzz/seeds/echo_message/tossed.msg");
  EchoLine back;
  std::string why;
  ASSERT_TRUE(ParseEchoMessage(bytes, back, why)) << why;
  EXPECT_EQ(back.author, "Countess \xE8 ");
  EXPECT_EQ(back.line, "/H/i/ /a/l/l");
  EXPECT_EQ(back.boardTag, "BBSA");
  EXPECT_EQ(back.msgid, "2:250/1 6585a3f1");
  // Tests the one flag and not the whole word, so other flags set in the stored file do not
  // matter.
  EXPECT_TRUE(back.attr & msgattr::kSent);
}

}  // namespace
