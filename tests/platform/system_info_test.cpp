// System information: the platform's constants and variables in order, locale and kernel
// release readings, the adapter entries, digests and base64 against Python, url_open's steps;
// and the run's temporary folder.
#include "engine/platform/system_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/constants.h"
#include "engine/core/function_table.h"
#include "engine/platform/process.h"
#include "engine/platform/temp_directory.h"
#include "tests/platform/platform_builtin_test.h"
#include "tests/platform/save_area_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string Hex(const std::string& text) {
  // Each byte becomes two lowercase hex digits; reading it as unsigned char keeps bytes above 0x7f
  // from turning negative, so "ab" gives "6162".
  std::string hex;
  char byte[3];
  for (unsigned char c : text) {
    std::snprintf(byte, sizeof byte, "%02x", c);
    hex += byte;
  }
  return hex;
}

// What Python prints for each text: one line per expression over t, the text's bytes.
std::vector<std::string> Python(const std::vector<std::string>& expressions, const std::vector<std::string>& texts) {
  std::string list, exprs;
  // Texts travel as hex so quotes, backslashes and non-ASCII bytes pass through the shell and the
  // Python literal unchanged.
  for (const std::string& t : texts) list += "'" + Hex(t) + "',";
  for (const std::string& e : expressions) exprs += e + ",";
  // The outer loop runs over texts and the inner over expressions, so text t's result for
  // expression e is line t * count + e.
  const std::string command = "python3 -c \"import hashlib,base64\nfor h in [" + list +
                              "]:\n  t=bytes.fromhex(h)\n  for v in [" + exprs + "]: print(v)\"";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  size_t n;
  while (p && (n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  if (p) pclose(p);
  std::vector<std::string> lines;
  // Only newline-terminated lines are kept; a final unterminated piece is dropped.
  for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(out.substr(start, end - start));
  return lines;
}

TEST(SystemInfo, LocaleLanguageAndRegion) {
  const struct {
    const char* locale;
    const char* language;
    const char* region;
  } cases[] = {
      {"da_DK.UTF-8", "da", "DK"},  {"en_GB", "en", "GB"},   {"fil_PH.UTF-8", "fil", "PH"},
      {"nb_NO.UTF-8", "no", "NO"},  {"sr_RS@latin", "hr", "RS"}, {"km_KH.UTF-8", "--", "KH"},
      {"C", "--", ""},              {"", "--", ""},         {"de", "de", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SystemInfo_LanguageOf(c.locale), c.language) << c.locale;
    EXPECT_EQ(SystemInfo_RegionOf(c.locale), c.region) << c.locale;
  }
  // Precedence is checked step by step: LANG alone, then LC_MESSAGES over it, then LC_ALL over
  // both. EnvVar restores all three at scope end.
  EnvVar all("LC_ALL"), messages("LC_MESSAGES"), lang("LANG");
  all.Unset();
  messages.Unset();
  lang.Set("da_DK.UTF-8");
  EXPECT_EQ(SystemInfo_UserLocale(), "da_DK.UTF-8");
  messages.Set("sv_SE.UTF-8");
  EXPECT_EQ(SystemInfo_UserLocale(), "sv_SE.UTF-8");
  all.Set("fr_CA.UTF-8");
  EXPECT_EQ(SystemInfo_UserLocale(), "fr_CA.UTF-8");
}

TEST(SystemInfo, KernelVersionAndAdapter) {
  // Major and minor pack as major * 65536 + minor: "6.1.0-18-amd64" gives 393217. A text with no
  // minor part, like "7", gives -1.
  EXPECT_EQ(SystemInfo_VersionOf("6.1.0-18-amd64"), 6 * 65536 + 1);
  EXPECT_EQ(SystemInfo_VersionOf("5.15.133.1-microsoft-standard-WSL2"), 5 * 65536 + 15);
  EXPECT_EQ(SystemInfo_VersionOf("garbage"), -1);
  EXPECT_EQ(SystemInfo_VersionOf("7"), -1);
  EXPECT_EQ(SystemInfo_VersionOf(nullptr), -1);

  // The first argument becomes deviceName and the second name. The driver fields come from "Mesa
  // 22.3.6": driverHigh is 22 * 65536 + 3 = 1441795 and driverLow is 6 * 65536 = 393216.
  const AdapterInfo a = SystemInfo_AdapterOf("Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", "4.5 (Core Profile) Mesa 22.3.6");
  EXPECT_EQ(a.name, "llvmpipe (LLVM 15.0.6, 256 bits)");
  EXPECT_EQ(a.deviceName, "Mesa");
  EXPECT_EQ(a.driverHigh, 22 * 65536 + 3);
  EXPECT_EQ(a.driverLow, 6 * 65536);
  // The identifier is 38 characters, opening with a brace and with a hyphen at index 9. It is the
  // same for the same inputs and differs for different ones.
  ASSERT_EQ(a.identifier.size(), 38u);
  EXPECT_EQ(a.identifier.front(), '{');
  EXPECT_EQ(a.identifier[9], '-');
  EXPECT_EQ(a.identifier, SystemInfo_AdapterOf("Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)",
                                               "4.5 (Core Profile) Mesa 22.3.6").identifier);
  EXPECT_NE(a.identifier, SystemInfo_AdapterOf("Other", "x", "1.0").identifier);
}

TEST(SystemInfo, ConstantsAndVariablesInOrder) {
  // Freeing before and after means the table holds only what RegisterOSConstants adds, and nothing
  // stays for later tests.
  Constant_Free();
  RegisterOSConstants();
  const struct {
    const char* name;
    double value;
  } probes[] = {{"os_unknown", -1}, {"os_win32", 0}, {"os_linux", 6}, {"os_llvm_winphone", 65543},
                {"device_emulator", 256}, {"browser_ie_mobile", 10}, {"achievement_challenge_launched", 1011},
                {"asset_timeline", 8}, {"ds_type_priority", 6}, {"fb_login_forcing_safari", 5}};
  for (const auto& p : probes) {
    const Value* v = Constant_Find(p.name);
    ASSERT_NE(v, nullptr) << p.name;
    EXPECT_EQ(v->real, p.value) << p.name;
  }
  Constant_Free();

  Variable_ClearBuiltins();
  RegisterOSVariables();
  const char* names[] = {"os_type", "os_device", "os_version", "os_browser", "browser_width", "browser_height"};
  // Exactly six builtins are registered, in the listed order, and none of them can be set.
  ASSERT_EQ(Variable_BuiltinCount(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_STREQ(Variable_GetBuiltinName(i), names[i]);
    EXPECT_FALSE(Variable_GetBuiltin(i)->settable);
  }
  Value out = Value::MakeUndefined();
  Variable_GetBuiltin(0)->getter(nullptr, 0, &out);
  EXPECT_EQ(out.real, 0);
  Variable_GetBuiltin(2)->getter(nullptr, 0, &out);
  EXPECT_GT(out.real, 65536);  // a kernel of version 1 or later
  Variable_ClearBuiltins();
}

class SystemInfoBuiltins : public PlatformBuiltinTest {
 protected:
  void SetUp() override {
    PlatformBuiltinTest::SetUp();
    // The area_ member is constructed before SetUp runs and destroyed after TearDown, so the
    // scratch save area spans the whole test. Launches are recorded, never spawned.
    NamedBuiltin_AddAll(SystemInfo_Builtins());
    Process_SetRecorder([this](const ProcessLaunch& l) {
      launches.push_back(l);
      return true;
    });
  }
  void TearDown() override {
    Process_SetRecorder(nullptr);
    PlatformBuiltinTest::TearDown();
  }
  ScratchSaveArea area_;
  std::vector<ProcessLaunch> launches;
};

TEST_F(SystemInfoBuiltins, DigestsAndBase64AgreeWithPython) {
  const std::vector<std::string> texts = {"", "abc", "The quick brown fox",
                                         "\xC3\xA5ngstr\xC3\xB6m \xE2\x82\xAC", std::string(3000, 'x')};
  const std::vector<std::string> expressions = {
      "hashlib.md5(t).hexdigest()", "hashlib.sha1(t).hexdigest()",
      "hashlib.md5(t.decode('utf-8').encode('utf-16-le')).hexdigest()",
      "hashlib.sha1(t.decode('utf-8').encode('utf-16-le')).hexdigest()", "base64.b64encode(t).decode()"};
  const char* builtins[] = {"md5_string_utf8", "sha1_string_utf8", "md5_string_unicode", "sha1_string_unicode",
                            "base64_encode"};
  const std::vector<std::string> expected = Python(expressions, texts);
  // Five lines per text; expected[t * 5 + e] lines up with the loop order in Python.
  ASSERT_EQ(expected.size(), texts.size() * 5);
  for (size_t t = 0; t < texts.size(); ++t) {
    for (size_t e = 0; e < 5; ++e)
      EXPECT_EQ(Do(builtins[e], {S(texts[t].c_str())}), expected[t * 5 + e]) << builtins[e] << " " << texts[t];
    // Decoding each base64 result must give back the original text.
    EXPECT_EQ(Do("base64_decode", {S(expected[t * 5 + 4].c_str())}), texts[t]);
  }
  // Decoding stops at the first zero byte.
  EXPECT_EQ(Do("base64_decode", {S("YQBi")}), "a");

  // Files: the save area's copy first, the program's second, nothing for a missing name.
  const std::string big(5000, 'q');
  std::ofstream(area_.Prog() + "f.bin", std::ios::binary) << big;
  // At first f.bin lies only beside the program, so it is hashed there. The save area copy written
  // next, with other bytes, is the one sha1_file reads.
  EXPECT_EQ(Do("md5_file", {S("f.bin")}), Python({"hashlib.md5(t).hexdigest()"}, {big}).at(0));
  fs::create_directories(area_.Root());
  std::ofstream(area_.Root() + "f.bin", std::ios::binary) << "saved";
  EXPECT_EQ(Do("sha1_file", {S("f.bin")}), Python({"hashlib.sha1(t).hexdigest()"}, {"saved"}).at(0));
  Value missing = S("missing.bin");
  std::vector<Value*> args{&missing};
  // Call is used directly to see the raw result: a missing file gives a String value with no text.
  // Both values are released by hand.
  Value r = Call("md5_file", args);
  EXPECT_TRUE(r.Is(ValueKind::String));
  EXPECT_EQ(Value_GetStringText(&r), nullptr);
  Release(r);
  Release(missing);
}

TEST_F(SystemInfoBuiltins, UrlOpenSteps) {
  std::ofstream(area_.Prog() + "manual.html") << "<html/>";
  EXPECT_EQ(Do("url_open", {S("http://example.com//a")}), "0");
  EXPECT_EQ(Do("url_open", {S("manual.html")}), "0");
  ForgetReport();
  EXPECT_EQ(Do("url_open", {S("FILE:///etc/passwd")}), "0");
  EXPECT_TRUE(Reported("file URI protocol not support."));
  ForgetReport();
  EXPECT_EQ(Do("url_open", {S("www.example.com")}), "0");
  EXPECT_TRUE(Reported("Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                       "included file."));
  ForgetReport();
  Do("url_open", {N(3)});
  EXPECT_TRUE(Reported("Illegal argument type"));
  ForgetReport();
  Do("url_open", {S("http://a"), S("b")});
  EXPECT_TRUE(Reported("Illegal argument count"));
  EXPECT_EQ(Do("url_open_ext", {S("http://b/"), S("_blank")}), "0");
  ASSERT_EQ(launches.size(), 4u);
  EXPECT_EQ(launches[0].argv[1], "http://example.com/a");
  // A local file becomes a file address: with Prog "/tmp/x/prog/" this is
  // "file:/tmp/x/prog/manual.html".
  EXPECT_EQ(launches[1].argv[1], "file:/" + area_.Prog().substr(1) + "manual.html");
  EXPECT_EQ(launches[2].argv[1], "www.example.com");  // reported, then opened as given
  EXPECT_EQ(launches[3].argv[1], "http://b/");
}

TEST(TempDirectory, PrivateFreshAndRemovedWithoutFollowingLinks) {
  char pattern[] = "/tmp/holdout-tmpdir-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const std::string base = pattern;
  EnvVar tmpdir("TMPDIR");
  // TMPDIR points at the scratch base, so the run's folder is made beneath it.
  tmpdir.Set(base);

  TempDirectory_Init();
  const std::string first = GetTempDirectory();
  ASSERT_FALSE(first.empty());
  // rfind with position 0 is a starts-with test on the "rw_ttt_" prefix under base.
  EXPECT_EQ(first.rfind(base + "/rw_ttt_", 0), 0u);
  struct stat info {};
  ASSERT_EQ(::stat(first.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A second runner gets a folder of its own.
  TempDirectory_Init();
  const std::string second = GetTempDirectory();
  EXPECT_NE(second, first);
  EXPECT_TRUE(fs::is_directory(first));

  // A planted name is never taken over.
  fs::create_directory(base + "/victim");
  fs::create_directory_symlink(base + "/victim", base + "/rw_ttt_planted");
  // A link already holding an rw_ttt_ name is refused rather than used.
  EXPECT_FALSE(TempDirectory_Make(base + "/rw_ttt_planted"));

  // Removal takes the folder and a link inside it, not what the link leads to.
  std::ofstream(base + "/victim/keep.txt") << "keep";
  // The link points at victim. Delete removes second and the link, keeps victim/keep.txt, and
  // leaves GetTempDirectory empty.
  fs::create_directory_symlink(base + "/victim", second + "/link");
  std::ofstream(second + "/file.txt") << "x";
  TempDirectory_Delete();
  EXPECT_FALSE(fs::exists(second));
  EXPECT_TRUE(fs::exists(base + "/victim/keep.txt"));
  EXPECT_EQ(GetTempDirectory(), "");

  // A process that ends through exit, without the shutdown, takes its folder along.
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    TempDirectory_Init();
    const std::string made = GetTempDirectory();
    // The child sends its folder name through the pipe and ends with exit, so exit-time handlers
    // run. _Exit on a failed write skips them.
    if (::write(channel[1], made.c_str(), made.size()) < 0) std::_Exit(2);
    std::exit(0);
  }
  ::close(channel[1]);
  char made[512] = {};
  // At most 511 bytes land in a zeroed buffer, so made stays terminated.
  ASSERT_GT(::read(channel[0], made, sizeof made - 1), 0);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(std::string(made).rfind(base + "/rw_ttt_", 0), 0u);
  // After waitpid the child has ended, and its folder must already be gone.
  EXPECT_FALSE(fs::exists(made));
  fs::remove_all(base);
}

}  // namespace
