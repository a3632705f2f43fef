// The centring step of the output pipeline: a piece of output that starts
// with the centring code (a backquote, C in either case and a colon) is
// moved, before any of it is shown, to where its visible text is centred on
// the row. Each piece the channel cuts a write into is looked at on its own,
// at its start only.
#pragma once
#include <optional>
#include <string_view>

// The column the piece's text starts at when it asks to be centred: 41 less
// half its visible length, or 1 when that is longer than a line.
std::optional<int> CentringColumn(std::string_view piece);

// How many characters of a piece show on the screen: codes count as what
// they stand for (the Ctrl-F and Ctrl-K ones are expanded for it), and the
// text ends at its first line end.
size_t VisibleLength(std::string_view piece);
