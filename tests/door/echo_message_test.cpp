/*
 * Checks the stored FTN message format in both directions. FormatEchoMessage builds the bytes from
 * an author, a coded line, a board's settings, a serial and a time, and ParseEchoMessage takes
 * them apart again or gives its reason for refusing. BoardA and AWhile supply fixed input, so
 * header fields can be compared at fixed offsets. The reading tests use a freshly written message,
 * one laid out by hand as a tosser leaves it, and a stored file; the refusal cases are mostly a
 * good message with one thing damaged.
 */
#include "door/echo_message.h"

#include <gtest/gtest.h>

#include "support/test_env.h"

namespace {

// The point is 0, so the address shows as 2:250/1 in both MSGID and the origin line.
EchoSettingsRec BoardA() {
  EchoSettingsRec s;
  s.linked = true;
  s.areaDir = "/area/";
  s.address = FtnAddress{2, 250, 1, 0};
  s.boardTag = "BBSA";
  s.origin = "The A board";
  return s;
}

uint16_t Word(const std::string& b, size_t at) {
  // Low byte first. The casts to uint8_t matter where char is signed: net 250 is stored as FA 00,
  // and without them FA would be extended to FFFA and read as 65530.
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// 24 Dec 2026 09:37:05 local time.
time_t AWhile() {
  struct tm t {};
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 mean December 2026.
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 24;
  t.tm_hour = 9;
  t.tm_min = 37;
  t.tm_sec = 5;
  // With -1 mktime works out for itself whether summer time applies, so the hour stays 09 in any
  // time zone.
  t.tm_isdst = -1;
  return mktime(&t);
}

TEST(EchoMessage, ANewMessageIsLocalUnsentWithItsKludgesAndOrigin) {
  const std::string msg = FormatEchoMessage("Countess \xE8 ", "/H/i", BoardA(), 0x6585a3f1, AWhile());
  ASSERT_GT(msg.size(), kMsgHeaderSize);
  // The explicit length 9 keeps the NUL in the expected string; built from the literal alone it
  // would stop at 8 characters and the field's end would go unchecked.
  EXPECT_EQ(msg.substr(0, 9), std::string("Countess\0", 9));  // the name without the separator
  EXPECT_EQ(msg.substr(36, 4), std::string("All\0", 4));
  EXPECT_EQ(msg.substr(72, 3), std::string("Hi\0", 3));  // the line's characters
  // 19 characters and the NUL fill the 20-byte date field exactly.
  EXPECT_EQ(msg.substr(144, 20), std::string("24 Dec 26  09:37:05\0", 20));
  EXPECT_EQ(Word(msg, 168), 1);    // originating node
  EXPECT_EQ(Word(msg, 172), 250);  // originating net
  EXPECT_EQ(Word(msg, 186), msgattr::kLocal);  // local, and not sent: the tosser scans it out
  // The CHRS literal is split after \x01 because a hex escape takes every hex digit that follows:
  // "\x01CHRS" would begin with the single byte 1C.
  const char kText[] =  // with the NUL that ends it
      "\x01MSGID: 2:250/1 6585a3f1\r"
      "\x01" "CHRS: CP437 2\r"
      "\x01QUIPTAG: BBSA\r"
      "Countess \xE8 \r"
      "/H/i\r"
      "--- QuipWall\r"
      " * Origin: The A board (2:250/1)\r";
  // kText is an array, so sizeof counts the closing NUL as well, and the comparison covers the
  // message to its last byte.
  EXPECT_EQ(msg.substr(kMsgHeaderSize), std::string(kText, sizeof kText));
}

TEST(EchoMessage, LongTextsAreCutToTheirHeaderFields) {
  std::string coded;
  for (int i = 0; i < 100; ++i) coded += "/x";
  // The From field has 36 bytes and the subject 72, each with room for a NUL: 50 N's are cut to
  // 35, and the 100 characters of the coded line to 71.
  const std::string msg = FormatEchoMessage(std::string(50, 'N') + " \xE8 ", coded, BoardA(), 1, AWhile());
  EXPECT_EQ(msg.substr(0, 36), std::string(35, 'N') + '\0');
  EXPECT_EQ(msg.substr(72, 72), std::string(71, 'x') + '\0');
  EchoLineRec back;
  std::string why;
  ASSERT_TRUE(ParseEchoMessage(msg, back, why)) << why;
  EXPECT_EQ(back.author, std::string(50, 'N') + " \xE8 ");  // the text keeps it whole
  EXPECT_EQ(back.line, coded);
}

TEST(EchoMessage, WhatIsWrittenReadsBack) {
  const std::string msg = FormatEchoMessage("Countess \xE8 ", "/H/i", BoardA(), 0xABC, AWhile());
  EchoLineRec back;
  std::string why;
  ASSERT_TRUE(ParseEchoMessage(msg, back, why)) << why;
  EXPECT_EQ(back.author, "Countess \xE8 ");
  EXPECT_EQ(back.line, "/H/i");
  EXPECT_EQ(back.boardTag, "BBSA");
  EXPECT_EQ(back.from, (FtnAddress{2, 250, 1, 0}));
  // The serial is written as eight lower-case hex digits, padded with zeros.
  EXPECT_EQ(back.msgid, "2:250/1 00000abc");
  EXPECT_EQ(back.attr, msgattr::kLocal);
}

// As a tosser files a message that came in: the header's addresses cleared
// and the sent flag set, its own kludges added, SEEN-BY and PATH after the
// origin, and here a LF after every CR as some software writes.
TEST(EchoMessage, ATossedMessageReads) {
  std::string header(kMsgHeaderSize, '\0');
  header.replace(0, 3, "Bea");
  // Offset 186 is the low byte of the attribute word.
  header[186] = msgattr::kSent;
  // The author's row starts with "---" just as the tear line does, so a reader that ended the text
  // at the first such row would lose both author and line.
  const std::string text =
      "AREA:QUIPWALL\r\n"
      "\x01MSGID: 2:250/2@fidonet 5A0b\r\n"
      "\x01" "CHRS: CP437 2\r\n"
      "\x01TID: CrashMail II\r\n"
      "\x01QUIPTAG: BBSB\r\n"
      "--- \xE8 \r\n"  // an author who calls herself ---
      "2y\r\n"
      "--- QuipWall\r\n"
      " * Origin: B (2:250/2)\r\n"
      "SEEN-BY: 250/1 2\r\n"
      "\x01PATH: 250/2\r\n";
  EchoLineRec back;
  std::string why;
  ASSERT_TRUE(ParseEchoMessage(header + text + '\0', back, why)) << why;
  EXPECT_EQ(back.author, "--- \xE8 ");
  EXPECT_EQ(back.line, "2y");
  EXPECT_EQ(back.boardTag, "BBSB");
  EXPECT_EQ(back.from, (FtnAddress{2, 250, 2, 0}));
  EXPECT_EQ(back.msgid, "2:250/2 00005a0b");  // as the same MSGID without a domain reads
}

TEST(EchoMessage, DamagedMessagesAreRefused) {
  // Serial 7 is written as 00000007, the text that the cases below cut out or replace.
  const std::string good = FormatEchoMessage("Ann \xE8 ", "/a", BoardA(), 7, AWhile());
  const std::string header = good.substr(0, kMsgHeaderSize);
  // Removes the first occurrence of part. If part is not in the message, erase throws, so a case
  // cannot go on with an undamaged message.
  auto without = [&good](const std::string& part) {
    std::string s = good;
    s.erase(s.find(part), part.size());
    return s;
  };
  // Overwriting all 36 bytes of the field leaves no NUL inside it.
  std::string noFromEnd = good;
  for (size_t i = 0; i < 36; ++i) noFromEnd[i] = 'F';
  std::string noDateEnd = good;
  for (size_t i = 144; i < 164; ++i) noDateEnd[i] = '9';
  // For the long serial, the new MSGID text goes in after the 01 byte and before the old digits,
  // which gives 12345678900000007, 17 digits.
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
      {"a MSGID without a serial", without(" 00000007"), "its MSGID is not an address and a serial"},
      {"a MSGID with a serial too long", without("MSGID: 2:250/1 ") .insert(kMsgHeaderSize + 1, "MSGID: 2:250/1 123456789"),
       "its MSGID is not an address and a serial"},
      {"a header and nothing more", header + '\0', "no MSGID"},
      {"no coded line", header + "\x01MSGID: 2:250/1 1\rAnn\r" + '\0', "no author and line"},
      {"no origin line", without(" * Origin: The A board (2:250/1)\r"), "no origin line"},
  };
  // The exact reason is compared, so the order of the checks counts: a bare header lacks
  // everything but must report the MSGID, and the message without a coded line also has no origin
  // line but must report the author and line.
  for (const Case& c : cases) {
    EchoLineRec back;
    std::string why;
    EXPECT_FALSE(ParseEchoMessage(c.bytes, back, why)) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
  }
}


// A message as crashmail itself filed it on the receiving board, from the
// two-board run.
TEST(EchoMessage, AMessageCrashmailTossedReads) {
  const std::string bytes = ReadFile(QUIP_SOURCE_DIR "/tests/fuzz/seeds/echo_message/tossed.msg");
  EchoLineRec back;
  std::string why;
  ASSERT_TRUE(ParseEchoMessage(bytes, back, why)) << why;
  EXPECT_EQ(back.author, "Countess \xE8 ");
  EXPECT_EQ(back.line, "/H/i/ /a/l/l");
  EXPECT_EQ(back.boardTag, "BBSA");
  EXPECT_EQ(back.msgid, "2:250/1 6585a3f1");
  EXPECT_TRUE(back.attr & msgattr::kSent);
}

}  // namespace
