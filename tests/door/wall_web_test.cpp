// The wall for the board's web site: quipwall --wall-html FILE and
// quipwall --wall-list --json through the real program, and the page as a
// real browser (headless Chromium) shows it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/quip_config.h"
#include "door/sha256.h"
#include "support/run_program.h"
#include "support/test_env.h"

namespace {

std::string Coded(const std::vector<std::pair<int, std::string>>& runs) {
  std::string out;
  for (const auto& [colour, text] : runs)
    for (char c : text) out += {static_cast<char>(colour + 40), c};
  return out;
}

// What a hostile caller could type (the door takes any printable byte).
const std::string kHostileAuthor = "<b id=x>\"'&";
const std::string kHostileLine =
    "<script>document.title='p'</script></td>&amp;<img src=x onerror=\"document.title='q'\">";

// Oldest first, as the file keeps them: entry 11 (oldest) is empty, the
// newest (1) the hostile one; entry n (3-10) is CallerN's in colour n;
// entry 2 has several colours, a blinking one, glyphs from above 7Fh and a
// damaged attribute byte below 28h.
std::string WebWall() {
  std::string bytes = " \r\n(\r\n";
  for (int i = 10; i >= 3; --i)
    bytes += "Caller" + std::to_string(i) + " \xE8 \r\n" + Coded({{i, "line " + std::to_string(i)}}) + "\r\n";
  bytes += "Zed Ab \xE8 \r\n" + Coded({{12, "Hi "}, {9 + 128, "blink"}, {14, " \xFE\xB0"}}) + "\x26\x41\r\n";
  bytes += kHostileAuthor + " \xE8 \r\n" + Coded({{15, kHostileLine}}) + "\r\n";
  return bytes;
}

// Name colours that tell the three classes apart.
std::string WebConfig() {
  DoorConfig cfg = DefaultDoorConfig();
  cfg.NameColorLow = 2;
  cfg.NameColorNorm = 6;
  cfg.NameColorHigh = 13;
  return FormatDoorConfig(cfg);
}

class WallWeb : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    dir = MakeScratchDir();
    WriteFile(dir + "QUIPWALL.DAT", WebWall());
    WriteFile(dir + "QUIPWALL.CFG", WebConfig());
  }
  ProgramRun Run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--home", dir};
    all.insert(all.end(), args.begin(), args.end());
    RunningProgram p = StartProgram(QUIPWALL_BIN, dir, all, -1, true);
    return FinishProgram(p, kSafetyNetMs);
  }
};

TEST(Sha256, KnownDigests) {
  const struct {
    std::string data, base64;
  } cases[] = {
      {"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
      {"abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
      // 56 bytes: the length goes into a second block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE="},
      {std::string(1000, 'a'), "Qe3s5C1j6Nm/UVqbppMuHCDLyfWl0TRkWttdsblzfqM="},
  };
  for (const auto& c : cases) {
    const auto d = Sha256(c.data);
    EXPECT_EQ(Base64(d.data(), d.size()), c.base64) << c.data.size();
  }
}

TEST_F(WallWeb, JsonListsEachEntryWithItsColours) {
  const ProgramRun ran = Run({"--wall-list", "--json"});
  EXPECT_EQ(ran.exitCode, 0) << ran.errors;
  EXPECT_EQ(ran.errors, "");
  // One entry a line, 1 the newest; markup characters escaped.
  EXPECT_NE(ran.output.find("{\"number\":1,\"empty\":false,\"author\":\"\\u003cb id=x\\u003e\\u0022\\u0027\\u0026\","),
            std::string::npos)
      << ran.output;
  EXPECT_EQ(ran.output.find('<'), std::string::npos);
  EXPECT_EQ(ran.output.find('>'), std::string::npos);
  const std::string second =
      "{\"number\":2,\"empty\":false,\"author\":\"Zed Ab\","
      "\"author_classes\":[\"high\",\"norm\",\"low\",\"norm\",\"high\",\"low\"],"
      "\"author_colours\":[13,6,2,6,13,2],"
      "\"text\":\"Hi blink \xE2\x96\xA0\xE2\x96\x91"
      "A\",\"colours\":[12,12,12,137,137,137,137,137,14,14,14,254]},\n";
  EXPECT_NE(ran.output.find(second), std::string::npos) << ran.output;
  EXPECT_NE(ran.output.find("{\"number\":11,\"empty\":true,\"author\":\"\",\"author_classes\":[],"
                            "\"author_colours\":[],\"text\":\"\",\"colours\":[]}\n]}\n"),
            std::string::npos)
      << ran.output;
  EXPECT_EQ(ran.output.rfind("{\"name_colours\":{\"low\":2,\"norm\":6,\"high\":13},\n\"entries\":[\n", 0), 0u);
}

TEST_F(WallWeb, PageIsReplacedWholeAndHoldsNoCallerMarkup) {
  const std::string page = dir + "wall.html";
  WriteFile(page, "old page");
  chmod(page.c_str(), 0640);
  const ProgramRun ran = Run({"--wall-html", page});
  EXPECT_EQ(ran.exitCode, 0) << ran.errors;
  EXPECT_EQ(ran.output + ran.errors, "");
  const std::string html = ReadFile(page);
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(html.find("Content-Security-Policy\" content=\"default-src 'none'; style-src 'sha256-"), std::string::npos);
  EXPECT_NE(html.find("</html>\n"), std::string::npos);
  // The caller's bytes only ever as text.
  for (const char* markup : {"<script", "<img", "<b ", "onerror=\"", "<td", "</td", "&amp;<"})
    EXPECT_EQ(html.find(markup), std::string::npos) << markup;
  EXPECT_NE(html.find("&lt;/td&gt;&amp;amp;&lt;img src=x onerror=&quot;document.title=&#39;q&#39;&quot;&gt;"),
            std::string::npos);
  // A time of writing, in UTC, about now (an hour's slack).
  const size_t at = html.find("<time datetime=\"");
  ASSERT_NE(at, std::string::npos);
  tm written{};
  ASSERT_NE(strptime(html.c_str() + at + 16, "%Y-%m-%dT%H:%M:%SZ\"", &written), nullptr) << html.substr(at, 60);
  EXPECT_LT(std::labs(timegm(&written) - time(nullptr)), 3600L);
  struct stat st {};
  ASSERT_EQ(stat(page.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the page kept its mode
  EXPECT_EQ(DirectoryNames(dir), (std::set<std::string>{"QUIPWALL.CFG", "QUIPWALL.DAT", "wall.html"}));
}

// No wall yet (no caller has come) and no configuration: a page of empty
// entries, and a listing of them.
TEST_F(WallWeb, AWallNotMadeYetIsAPageOfEmptyEntries) {
  ASSERT_EQ(unlink((dir + "QUIPWALL.DAT").c_str()), 0);
  ASSERT_EQ(unlink((dir + "QUIPWALL.CFG").c_str()), 0);
  ProgramRun ran = Run({"--wall-html", dir + "wall.html"});
  EXPECT_EQ(ran.exitCode, 0) << ran.errors;
  const std::string html = ReadFile(dir + "wall.html");
  size_t empty = 0;
  for (size_t at = html.find("<li class=\"entry empty\""); at != std::string::npos;
       at = html.find("<li class=\"entry empty\"", at + 1))
    ++empty;
  EXPECT_EQ(empty, 11u);
  ran = Run({"--wall-list", "--json"});
  EXPECT_EQ(ran.exitCode, 0) << ran.errors;
  EXPECT_EQ(CountLines(ran.output), 14);
  EXPECT_EQ(DirectoryNames(dir), std::set<std::string>{"wall.html"});
}

TEST_F(WallWeb, BadCommandLinesSayWhatIsWrong) {
  const std::vector<std::vector<std::string>> cases = {
      {"--wall-html"},
      {"--wall-html="},
      {"--json"},
      {"--wall-list", "--json", "--raw"},
      {"--wall-html", "x.html", "--json"},
      {"--wall-html", "a.html", "--wall-list"},
      {"--wall-delete", "1", "--json"},
  };
  for (const auto& args : cases) {
    const ProgramRun ran = Run(args);
    EXPECT_EQ(ran.exitCode, 2) << args[0];
    EXPECT_EQ(ran.output, "") << args[0];
    EXPECT_EQ(ran.errors.rfind("quipwall: ", 0), 0u) << args[0] << ": " << ran.errors;
    EXPECT_EQ(ReadFile(dir + "QUIPWALL.DAT"), WebWall());
    EXPECT_EQ(DirectoryNames(dir), (std::set<std::string>{"QUIPWALL.CFG", "QUIPWALL.DAT"}));
  }
}

// A link another user planted at the page's name (in a directory the web
// server and others share) is not followed: what it points to stays.
TEST_F(WallWeb, AnotherUsersLinkAtThePageIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a link owned by another user";
  const std::string target = dir + "victim";
  WriteFile(target, "keep");
  const std::string page = dir + "wall.html";
  ASSERT_EQ(symlink(target.c_str(), page.c_str()), 0);
  ASSERT_EQ(lchown(page.c_str(), 65534, 65534), 0);
  const ProgramRun ran = Run({"--wall-html", page});
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_NE(ran.errors.find("cannot write " + page), std::string::npos) << ran.errors;
  EXPECT_EQ(ReadFile(target), "keep");
}

// The example units and cron line run a command this program takes, on the
// wall the path unit watches.
TEST_F(WallWeb, TheExamplesWriteThePage) {
  const std::string web = std::string(QUIP_SOURCE_DIR) + "/examples/web/";
  EXPECT_NE(ReadFile(web + "quipwall-html.path").find("\nPathChanged=/var/lib/quipwall/QUIPWALL.DAT\n"),
            std::string::npos);
  const std::string service = ReadFile(web + "quipwall-html.service");
  const std::string cron = ReadFile(web + "quipwall-html.cron");
  const size_t exec = service.find("\nExecStart=");
  ASSERT_NE(exec, std::string::npos);
  const size_t cronCommand = cron.find("/usr/bin/quipwall ");
  ASSERT_NE(cronCommand, std::string::npos);
  for (std::string command : {service.substr(exec + 11, service.find('\n', exec + 1) - exec - 11),
                              cron.substr(cronCommand, cron.find('\n', cronCommand) - cronCommand)}) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"/usr/bin/quipwall", QUIPWALL_BIN},
                                   {"/var/lib/quipwall", dir.substr(0, dir.size() - 1)},
                                   {"/var/www/html", dir.substr(0, dir.size() - 1)}})
      for (size_t p; (p = command.find(from)) != std::string::npos;) command.replace(p, from.size(), to);
    std::remove((dir + "quipwall.html").c_str());
    RunningProgram p = StartProgram("/bin/sh", dir, {"-c", command}, -1, true);
    const ProgramRun ran = FinishProgram(p, kSafetyNetMs);
    EXPECT_EQ(ran.exitCode, 0) << command << ": " << ran.errors;
    EXPECT_NE(ReadFile(dir + "quipwall.html").find(">line 3<"), std::string::npos) << command;
  }
}

// ---- In a real browser -------------------------------------------------

std::string FindOnPath(const std::vector<std::string>& names) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (const std::string& name : names) {
    size_t start = 0;
    while (start <= dirs.size()) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      const std::string candidate = dirs.substr(start, end - start) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
  }
  return "";
}

// A browser driven over the DevTools protocol on a pair of pipes (its
// descriptors 3 and 4), messages ending in a NUL byte.
struct Browser {
  pid_t pid = -1;
  int toBrowser = -1, fromBrowser = -1;
  std::string profile, pending;
  int nextId = 1;

  bool Start(const std::string& binary) {
    profile = MakeScratchDir();
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
    pid = fork();
    if (pid == 0) {
      // Its own process group, so that its helper processes end with it.
      setpgid(0, 0);
      dup2(in[0], 10);
      dup2(out[1], 11);
      dup2(10, 3);
      dup2(11, 4);
      const int none = open("/dev/null", O_RDWR);
      dup2(none, 0);
      dup2(none, 1);
      dup2(none, 2);
      std::vector<std::string> args = {binary,
                                       "--headless",
                                       "--disable-gpu",
                                       "--no-first-run",
                                       "--disable-background-networking",
                                       "--disable-component-update",
                                       "--disable-sync",
                                       "--remote-debugging-pipe",
                                       "--user-data-dir=" + profile};
      if (geteuid() == 0) args.push_back("--no-sandbox");
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toBrowser = in[1];
    fromBrowser = out[0];
    return pid > 0;
  }

  ~Browser() {
    if (pid > 0) {
      Send("Browser.close", "{}");
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (waitpid(pid, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) usleep(20000);
      kill(-pid, SIGKILL);  // what is left of its group
      waitpid(pid, nullptr, WNOHANG);
    }
    if (toBrowser >= 0) close(toBrowser);
    if (fromBrowser >= 0) close(fromBrowser);
    if (!profile.empty() && std::system(("rm -rf '" + profile + "'").c_str()) != 0) {
      // A scratch directory left behind is no fault of the page.
    }
  }

  // Sends a command; gives its id.
  int Send(const std::string& method, const std::string& params, const std::string& session = "") {
    const int id = nextId++;
    std::string msg = "{\"id\":" + std::to_string(id) + (session.empty() ? "" : ",\"sessionId\":\"" + session + "\"") +
                      ",\"method\":\"" + method + "\",\"params\":" + params + "}";
    msg += '\0';
    if (write(toBrowser, msg.data(), msg.size()) != static_cast<ssize_t>(msg.size())) return -1;
    return id;
  }

  // The next message holding `needle`, within a generous minute.
  std::string WaitFor(const std::string& needle) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      for (size_t end; (end = pending.find('\0')) != std::string::npos;) {
        std::string msg = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (msg.find(needle) != std::string::npos) return msg;
      }
      if (std::chrono::steady_clock::now() > deadline) return "";
      pollfd p{fromBrowser, POLLIN, 0};
      if (poll(&p, 1, 500) <= 0) continue;
      char buf[65536];
      const ssize_t n = read(fromBrowser, buf, sizeof buf);
      if (n <= 0) return "";
      pending.append(buf, static_cast<size_t>(n));
    }
  }

  std::string Reply(int id) { return WaitFor("{\"id\":" + std::to_string(id) + ","); }
};

// The text of a string field in a protocol message (no escapes expected).
std::string Field(const std::string& msg, const std::string& name) {
  const std::string key = "\"" + name + "\":\"";
  const size_t at = msg.find(key);
  if (at == std::string::npos) return "";
  const size_t start = at + key.size();
  return msg.substr(start, msg.find('"', start) - start);
}

std::string PercentDecoded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = s.find(sep, start)) != std::string::npos; start = end + 1)
    parts.push_back(s.substr(start, end - start));
  parts.push_back(s.substr(start));
  return parts;
}

// The palette the door's screen shows, as the browser reports colours.
std::string Rgb(int colour) {
  static const int kRgb[16][3] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                  {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                  {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                  {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
  const int* c = kRgb[colour & 15];
  return "rgb(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// For each entry: number, author text, line text, the colour of each
// character of the author, then of the line; then what the page holds
// beyond its own elements. Every piece percent-encoded, "|" between pieces,
// ";" between entries. Only single quotes: it travels in a JSON string.
const char* const kReadBack =
    "(() => {"
    " const enc = encodeURIComponent;"
    " const colours = (el) => { const out = [];"
    "   for (const span of el.querySelectorAll('span')) {"
    "     const c = getComputedStyle(span).color;"
    "     for (const ch of [...span.textContent]) out.push(c); }"
    "   return out.join('/'); };"
    " const rows = [...document.querySelectorAll('li.entry')].map((li) => {"
    "   const a = li.querySelector('.author'), l = li.querySelector('.line');"
    "   return [li.value, enc(a.textContent), enc(l.textContent), enc(colours(a)), enc(colours(l))].join('|'); });"
    " const extra = document.querySelectorAll('script, img, b, td, a, [onerror], [id=x]').length;"
    " rows.push(['page', enc(document.title), extra, document.querySelectorAll('li.entry').length,"
    "   enc(getComputedStyle(document.body).backgroundColor)].join('|'));"
    " return rows.join(';'); })()";

std::string Repeat(const std::string& colour, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += (i ? "/" : "") + colour;
  return out;
}

// The colours the door gives an author's characters by class (as
// configured above: low 2, norm 6, high 13).
std::string AuthorColours(const std::string& author) {
  std::string out;
  for (size_t i = 0; i < author.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(author[i]);
    const bool high = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
    const bool low = c >= 'a' && c <= 'z' && std::string("aeiou").find(static_cast<char>(c)) == std::string::npos;
    out += (i ? "/" : "") + Rgb(high ? 13 : low ? 2 : 6);
  }
  return out;
}

TEST_F(WallWeb, ABrowserShowsEachLineInItsColoursAndRunsNothingACallerTyped) {
  const std::string chromium = FindOnPath({"chromium-headless-shell", "chromium"});
  if (chromium.empty())
    GTEST_SKIP() << "Chromium is not installed (no chromium-headless-shell or chromium on PATH; tools/test.sh "
                    "installs it): the page is not tried in a browser";
  const std::string page = dir + "wall.html";
  const ProgramRun ran = Run({"--wall-html", page});
  ASSERT_EQ(ran.exitCode, 0) << ran.errors;

  Browser browser;
  ASSERT_TRUE(browser.Start(chromium));
  const std::string target =
      Field(browser.Reply(browser.Send("Target.createTarget", "{\"url\":\"about:blank\"}")), "targetId");
  ASSERT_FALSE(target.empty()) << chromium << " did not answer over --remote-debugging-pipe (did it start?)";
  const std::string session =
      Field(browser.Reply(browser.Send("Target.attachToTarget", "{\"targetId\":\"" + target + "\",\"flatten\":true}")),
            "sessionId");
  ASSERT_FALSE(session.empty());
  browser.Reply(browser.Send("Page.enable", "{}", session));
  browser.Send("Page.navigate", "{\"url\":\"file://" + page + "\"}", session);
  ASSERT_NE(browser.WaitFor("\"Page.loadEventFired\""), "");
  const std::string reply = browser.Reply(browser.Send(
      "Runtime.evaluate", std::string("{\"expression\":\"") + kReadBack + "\",\"returnByValue\":true}", session));
  const std::string value = Field(reply, "value");
  ASSERT_FALSE(value.empty()) << reply;

  const std::vector<std::string> rows = Split(value, ';');
  ASSERT_EQ(rows.size(), 12u) << value;
  // Nothing the caller typed made an element, ran, or renamed the page; the
  // page's own style sheet applied (the policy let it by its hash).
  EXPECT_EQ(rows[11], "page|QuipWall|0|11|rgb(0%2C%200%2C%200)");

  struct Expected {
    std::string author, line, lineColours;
  };
  std::vector<Expected> expected(11);
  expected[0] = {kHostileAuthor + " \xCE\xA6 ", kHostileLine, Repeat(Rgb(15), kHostileLine.size())};
  // The damaged attribute byte 26h wraps round to FEh: yellow, blinking.
  expected[1] = {"Zed Ab \xCE\xA6 ",
                 "Hi blink \xE2\x96\xA0\xE2\x96\x91"
                 "A",
                 Repeat(Rgb(12), 3) + "/" + Repeat(Rgb(9), 5) + "/" + Repeat(Rgb(14), 4)};
  for (int i = 3; i <= 10; ++i) {
    const std::string line = "line " + std::to_string(i);
    expected[static_cast<size_t>(i - 1)] = {"Caller" + std::to_string(i) + " \xCE\xA6 ", line,
                                            Repeat(Rgb(i), line.size())};
  }
  expected[10] = {" ", "", ""};
  for (size_t i = 0; i < 11; ++i) {
    const std::vector<std::string> f = Split(rows[i], '|');
    ASSERT_EQ(f.size(), 5u) << rows[i];
    EXPECT_EQ(f[0], std::to_string(i + 1));
    EXPECT_EQ(PercentDecoded(f[1]), expected[i].author) << i + 1;
    EXPECT_EQ(PercentDecoded(f[2]), expected[i].line) << i + 1;
    // The author's colours by class; the mark " \xE8 " is Norm.
    std::string stored = expected[i].author;
    if (i < 10) stored = stored.substr(0, stored.size() - 4) + " \xE8 ";
    EXPECT_EQ(PercentDecoded(f[3]), AuthorColours(stored)) << i + 1;
    EXPECT_EQ(PercentDecoded(f[4]), expected[i].lineColours) << i + 1;
  }
}

}  // namespace
