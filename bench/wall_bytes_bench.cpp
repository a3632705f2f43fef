// What a caller receives to draw a full wall (11 entries of 60 characters,
// names and lines in their class colours), against the naive encoding that
// sends a full cursor position and a full colour code before every character.
#include <benchmark/benchmark.h>

#include <string>

#include "discard_link.h"
#include "door/door_config.h"
#include "door/main_flow.h"
#include "door/menu_bar.h"
#include "door/wall_display.h"
#include "door/wall_layout.h"
#include "door/wall_store.h"
#include "kit/output/output_channel.h"
#include "kit/output/screen_writer.h"
#include "platform/console.h"
#include "sample_data.h"

namespace {

constexpr int kFirstRow = wall_layout::kFirstWallRow;
constexpr int kFirstColumn = wall_layout::kTextColumn;
constexpr int kEntryWidth = 60;

std::string NaiveAnsi(int col, int row, Cell cell) {
  const uint8_t a = cell.attr;
  std::string s = "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H\x1b[0;";
  if (a & 0x08) s += "1;";
  if (a & 0x80) s += "5;";
  s += "3" + std::to_string(AnsiColorMap[a & 7]) + ";4" + std::to_string(AnsiColorMap[(a >> 4) & 7]) + "m";
  return s + static_cast<char>(cell.ch);
}

std::string NaiveAvatar(int col, int row, Cell cell) {
  std::string s = {'\x16',
                   '\x08',
                   static_cast<char>(row),
                   static_cast<char>(col),
                   '\x16',
                   '\x01',
                   static_cast<char>(cell.attr & 0x7F)};
  if (cell.attr & 0x80) s += "\x16\x02";
  return s + static_cast<char>(cell.ch);
}

// The state the wall screen is in when it draws the wall: cursor resting at
// the left of row 22, the starting colour set.
void PrepareScreen(const DoorConfig& config) {
  DoorClrScr();
  DoorTextColor(config.StartingColor);
  RestCursor();
}

void BM_WallDraw(benchmark::State& state) {
  const bool avatar = state.range(0) != 0;
  BenchSessionStart(avatar ? EmulationKind::Avatar : EmulationKind::Ansi);
  const DoorConfig config = DefaultDoorConfig();
  WallStore = SampleWall(config);

  PrepareScreen(config);
  Sent = LinkCounts{};
  DrawWall(config);
  const size_t wire = Sent.bytes;
  size_t naive = 0;
  for (int row = kFirstRow; row < kFirstRow + kWallEntries; ++row)
    for (int col = kFirstColumn; col < kFirstColumn + kEntryWidth; ++col) {
      const Cell cell = ConsoleGetCell(col, row);
      naive += (avatar ? NaiveAvatar(col, row, cell) : NaiveAnsi(col, row, cell)).size();
    }
  if (ConsoleGetCell(kFirstColumn, kFirstRow).ch != 'Z') state.SkipWithError("the wall was not drawn");

  // Timed: the preparation and the draw, as the wall screen repeats them.
  for (auto _ : state) {
    PrepareScreen(config);
    DrawWall(config);
  }
  state.counters["wire_bytes"] = static_cast<double>(wire);
  state.counters["naive_bytes"] = static_cast<double>(naive);
  state.counters["pct_of_naive"] = 100.0 * static_cast<double>(wire) / static_cast<double>(naive);
  state.counters["chars"] = kWallEntries * kEntryWidth;
}
BENCHMARK(BM_WallDraw)->ArgName("avatar")->Arg(0)->Arg(1);

}  // namespace
