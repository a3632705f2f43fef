// The embedded-code expander: backquote codes and the Ctrl-K / Ctrl-F codes in
// written text, expanded on the way to both screens.
#pragma once
#include <string>
#include <string_view>

// One character in, the text it stands for out (empty while a code is being
// collected).
std::string DoorExpandCode(char c);

// The text that, written through the channel, shows exactly the given text.
std::string QuoteForOutput(std::string_view text);
