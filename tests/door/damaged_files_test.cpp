// Every file the door reads, cut at a spread of lengths or filled with noise:
// the door runs, or ends with its message or a run-time error; it never
// crashes or hangs (the sanitizer build watches its memory), and the caller's
// record is never written back shorter or damaged.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "platform/hostfs.h"
#include "support/run_program.h"
#include "support/test_env.h"
#include "tools/node_files.h"

namespace {

enum class Damage { Cut, Noise };

struct Damaged {
  std::string file;  // as the door names it
  Damage damage;
  size_t length;  // bytes kept (Cut) or written (Noise)
};

bool Allowed(int code) {
  // An orderly end, or a DOS run-time error.
  const int errors[] = {0, 2, 3, 5, 100, 101, 103, 106, 201};
  for (int e : errors)
    if (code == e) return true;
  return false;
}

void RunDamaged(const Damaged& r, uint32_t seed) {
  const std::string art = std::string(QUIP_SOURCE_DIR) + "/door/art/";
  // A node where every file gets read: status page 1 (PAGESTAT.RA) and a
  // background whose codes read the message base, the user file and both
  // group files.
  nodefiles::Settings settings;
  std::string error;
  EXPECT_TRUE(nodefiles::Set(settings, "status", "1", error) && nodefiles::Set(settings, "filegroup", "2", error) &&
              nodefiles::Set(settings, "msggroup", "1", error))
      << error;
  const std::string dir = MakeNodeDir(QUIPWALL_BIN, true, settings, art);
  WriteFile(dir + "QUIPWALL.DAT", "Ann \xE8 \r\n/hi\r\n");
  WriteFile(dir + "quipwall.ANS",
            "\x0b"
            "C\x0b"
            "D\x0b"
            "E\x0b"
            "H\x06#\x06)" +
                ReadFile(art + "quipwall.ANS"));
  WriteFile(dir + "MSGINFO.BBS", std::string("\x01\x00\x09\x00\x05\x00", 6));
  WriteFile(dir + "USERS.BBS", std::string(2 * 1016, '\0'));
  std::string groups(2 * 153, '\0');
  groups[2] = 5;
  groups.replace(3, 5, "Files");
  WriteFile(dir + "FGROUPS.RA", groups);
  WriteFile(dir + "MGROUPS.RA", groups);
  WriteFile(dir + "PAGESTAT.RA", "3\r\n");
  const std::string path = HostNativePath(dir + r.file);
  const std::string original = ReadFile(path);
  std::string damaged;
  if (r.damage == Damage::Cut) {
    damaged = original.substr(0, std::min(r.length, original.size()));
  } else {
    std::mt19937 random(seed);
    for (size_t i = 0; i < r.length; ++i) {
      char c = static_cast<char>(random());
      // A display file may ask to wait for Enter (01h) or a second (17h); the
      // door does as asked, so noise leaves those codes out.
      if (r.file == "quipwall.ANS" && (c == '\x01' || c == '\x17')) c = ' ';
      damaged += c;
    }
  }
  WriteFile(path, damaged);
  const std::string recordBefore = ReadFile(HostNativePath(dir + "EXITINFO.BBS"));
  const std::string dump = dir + "screen.bin";
  RunningProgram door = StartProgram(dir + "quipwall", dir, {"1", "--screen-dump", dump});
  // QUIT is selected at the start: Enter ends the wall screen once it is up;
  // a door that stopped short of it ends when its keyboard closes.
  if (WaitForDumpRowOrEnd(door, dump, 23, "QUiT", kSafetyNetMs)) TypeKeys(door, {{0, "\r"}, {0, "\r"}});
  ProgramRun run = FinishProgram(door, kSafetyNetMs);
  SCOPED_TRACE(r.file + (r.damage == Damage::Cut ? " cut to " : " noise of ") + std::to_string(r.length));
  EXPECT_TRUE(Allowed(run.exitCode)) << "exit " << run.exitCode << "\n" << run.output;
  const std::string recordAfter = ReadFile(HostNativePath(dir + "EXITINFO.BBS"));
  EXPECT_GE(recordAfter.size(), recordBefore.size());
  if (recordAfter != recordBefore && recordAfter.size() == 2363 && recordBefore.size() == 2363) {
    // Written back: only the fields a session changes may differ.
    for (size_t i = 0; i < 2363; ++i) {
      const bool changeable = (i >= 1293 && i < 1295) || (i >= 721 && i < 723) || (i >= 1307 && i < 1313) ||
                              i == 2263 || i == 1156;  // minutes, written time, status page, language
      if (!changeable) { EXPECT_EQ(recordAfter[i], recordBefore[i]) << "offset " << i; }
    }
  }
  const std::string wall = ReadFile(dir + "QUIPWALL.DAT");
  if (r.file != "QUIPWALL.DAT") { EXPECT_EQ(wall, "Ann \xE8 \r\n/hi\r\n"); }
}

TEST(DamagedFiles, TheDoorNeverCrashesOnWhatItReads) {
  const char* files[] = {"CONFIG.RA",   "MODEM.RA",    "EXITINFO.BBS", "DORINFO1.DEF", "USERON.BBS",
                         "LANGUAGE.RA", "ENGLISH.RAL", "QUIPWALL.CFG", "QUIPWALL.DAT", "quipwall.ANS",
                         "MSGINFO.BBS", "USERS.BBS",   "FGROUPS.RA",   "MGROUPS.RA",   "PAGESTAT.RA"};
  std::vector<Damaged> runs;
  for (const char* f : files) {
    for (size_t cut : std::initializer_list<size_t>{0, 1, 2, 7, 100, 1000, 2362})
      runs.push_back(Damaged{f, Damage::Cut, cut});
    for (size_t n : std::initializer_list<size_t>{3, 64, 3000}) runs.push_back(Damaged{f, Damage::Noise, n});
  }
  const size_t kAtOnce = 6;
  for (size_t at = 0; at < runs.size(); at += kAtOnce) {
    std::vector<std::thread> batch;
    for (size_t i = at; i < at + kAtOnce && i < runs.size(); ++i)
      batch.emplace_back(RunDamaged, runs[i], static_cast<uint32_t>(i * 7919));
    for (std::thread& t : batch) t.join();
  }
}

}  // namespace
