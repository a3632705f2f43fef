/*
 * Plays the client's side of Telnet option negotiation against the door's. TelnetOpening gives the
 * door's offers and TelnetAnswer the reply to one verb and option, an empty string meaning
 * silence. Both work on a TelnetOptions kept from step to step, so the same request can get a
 * different answer later.
 */
#include "platform/telnet_options.h"

#include <gtest/gtest.h>

namespace {

using namespace telnetcode;

// The casts are needed because braces refuse to narrow uint8_t to char.
std::string Cmd(uint8_t verb, uint8_t option) {
  return std::string{static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

TEST(TelnetOptions, TheOpeningAsksForCharacterModeWithoutLocalEcho) {
  TelnetOptions s;
  EXPECT_EQ(TelnetOpening(s), Cmd(kWill, kEcho) + Cmd(kWill, kSuppressGoAhead) + Cmd(kDo, kSuppressGoAhead));
}

// Each step: what the client sends, what the door answers.
TEST(TelnetOptions, EveryRequestIsAnsweredOnceAndNoAnswerLoops) {
  struct Step {
    uint8_t verb, option;
    std::string answer;
  };
  struct Case {
    const char* what;
    bool opened;  // the door made its offer first
    std::vector<Step> steps;
  };
  // Options the door does not take up: an offer of one gets DONT, a request for one WONT.
  const uint8_t kTtype = 24, kNaws = 31, kLinemode = 34;
  const Case cases[] = {
      {"a client agreeing to the offer, as Linux telnet does",
       true,
       {{kDo, kEcho, ""}, {kDo, kSuppressGoAhead, ""}, {kWill, kSuppressGoAhead, ""}}},
      {"a client refusing our echo: we stop, said once",
       true,
       {{kDont, kEcho, ""}, {kDont, kEcho, ""}, {kDo, kEcho, Cmd(kWill, kEcho)}}},
      {"the client's own offers are declined, its refusals agreed to",
       true,
       {{kWill, kTtype, Cmd(kDont, kTtype)},
        {kWill, kNaws, Cmd(kDont, kNaws)},
        {kWill, kLinemode, Cmd(kDont, kLinemode)},
        {kWont, kLinemode, ""}}},
      {"requests for what the door does not do", true, {{kDo, kTtype, Cmd(kWont, kTtype)}, {kDont, kTtype, ""}}},
      {"a client asking first, with no offer made",
       false,
       {{kDo, kEcho, Cmd(kWill, kEcho)},
        {kDo, kEcho, ""},
        {kWill, kSuppressGoAhead, Cmd(kDo, kSuppressGoAhead)},
        {kWont, kSuppressGoAhead, Cmd(kDont, kSuppressGoAhead)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TelnetOptions s;
    // Just the change to the state matters here; the bytes returned are dropped.
    if (c.opened) TelnetOpening(s);
    for (const Step& step : c.steps)
      EXPECT_EQ(TelnetAnswer(s, step.verb, step.option), step.answer)
          << static_cast<int>(step.verb) << " " << static_cast<int>(step.option);
  }
}

TEST(TelnetOptions, AHostsNegotiationStandsAndIsNotRepeated) {
  // Here echo is already agreed, so DONT is a change and is acknowledged with WONT. After
  // TelnetOpening the same DONT is the reply to a pending offer and gets silence.
  TelnetOptions s = TelnetAgreed();
  EXPECT_EQ(TelnetAnswer(s, kDo, kEcho), "");
  EXPECT_EQ(TelnetAnswer(s, kWill, kSuppressGoAhead), "");
  EXPECT_EQ(TelnetAnswer(s, kDont, kEcho), Cmd(kWont, kEcho));
}

}  // namespace
