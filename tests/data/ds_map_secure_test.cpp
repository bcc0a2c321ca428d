// Secure map files: saved and loaded on one machine, the file checked by an independent reader
// (Python's hashlib, base64 and json), refused when damaged or from another machine, and the
// machine identity they rest on.
#include "engine/data/ds_map_secure.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/base64.h"
#include "engine/core/seams/platform_services.h"
#include "engine/platform/device_id.h"
#include "engine/platform/dialogs.h"
#include "tests/data/ds_describe.h"
#include "tests/data/ds_test_support.h"
#include "tests/platform/save_area_fixture.h"

namespace {

// Opens in binary so the bytes come back unchanged; a file that cannot be opened reads as an empty
// string, which the failed-save test relies on when it compares contents.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Creates any missing parent folders first, so it can write both inside the save area and under
// the work folder beside it.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}
// Standard error is merged into the captured text, so a failed Python assertion shows up in the
// compared output instead of vanishing; if popen fails the result is an empty string.
std::string RunCommand(const std::string& command) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  std::string out;
  char buffer[512];
  while (p && std::fgets(buffer, sizeof buffer, p)) out += buffer;
  if (p) pclose(p);
  return out;
}

class SecureMapTest : public DsTest {
 protected:
  // Platform services are registered before the machine identity is set, and every test starts as
  // machine one with an existing save root.
  void SetUp() override {
    DsTest::SetUp();
    Platform_RegisterServices();
    std::filesystem::create_directories(area_.Root());
    SetMachine("4c4c4544-machine-one");
  }
  // Undoes SetUp in reverse: the cached identity is dropped and the service slot emptied so the
  // next test starts from nothing.
  void TearDown() override {
    DeviceId_Reset();
    PlatformServiceSlot().Set(nullptr);
    DsTest::TearDown();
  }
  // This machine's identity from now on.
  void SetMachine(const std::string& id) {
    // The identity file lives under the work folder, outside the save root, and is the only
    // source, so replacing it changes the machine for every later save and load.
    const std::string file = area_.Top() + "/work/machine-id";
    WriteAll(file, id + "\n");
    DeviceId_SetSources({file});
  }
  // Save answers 0 on success and -1 on failure; Load answers the new map's id or -1.
  static double Save(int32_t id, const char* name) { return Num("ds_map_secure_save", {R(id), Str(name)}); }
  static double Load(const char* name) { return Num("ds_map_secure_load", {Str(name)}); }
  // A map with a nested list (holding a map), a real key and texts.
  static int32_t Sample() {
    // The inner map goes into the list with the map mark, so the list owns it, and the list is in
    // turn added to the outer map as a list.
    const int32_t inner = DsMapCreate();
    DsMapAddString(inner, "name", "Ana \"Ace\" / é");
    const int32_t list = DsListCreate();
    for (Value v : {R(3), Str("x"), DsMarked(inner, kDsMapMark)}) {
      DsListTable().Get(list)->Add(&v);
      Release(v);
    }
    const int32_t id = DsMapCreate();
    DsMapAddList(id, "squad", list);
    DsMapAddReal(id, "day", 12.5);
    // Key 7 is a real, not text, so the round trip shows what JSON does to non-string keys.
    Value k = R(7), v = Str("seven");
    GetDsMap(id)->Add(&k, &v);
    Release(v);
    return id;
  }

  ScratchSaveArea area_;
};

// After a load the real key 7 comes back as the text "7", since JSON object keys are strings.
constexpr const char* kSample = "{\"7\":\"seven\",\"day\":12.5,\"squad\":[3,\"x\",{\"name\":\"Ana \"Ace\" / é\"}]}";

TEST_F(SecureMapTest, AMapComesBackOnTheSameMachine) {
  const int32_t id = Sample();
  EXPECT_EQ(Save(id, "saves/slot1.dat"), 0);
  ASSERT_TRUE(std::filesystem::exists(area_.Root() + "saves/slot1.dat"));
  // Loading the same file twice must give two distinct maps, which is why a and b are compared for
  // inequality.
  const double a = Load("saves/slot1.dat"), b = Load("saves/slot1.dat");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(DsDescribeMap(int32_t(a)), kSample);
  EXPECT_EQ(DsDescribeMap(int32_t(b)), kSample);
  // The saved map itself is untouched: its key 7 is still a real and is written unquoted.
  EXPECT_EQ(DsDescribeMap(id), "{\"day\":12.5,\"squad\":[3,\"x\",{\"name\":\"Ana \"Ace\" / é\"}],7:\"seven\"}");

  // A map that does not exist saves as an empty one.
  EXPECT_EQ(Save(999, "none.dat"), 0);
  const double empty = Load("none.dat");
  ASSERT_GE(empty, 0);
  EXPECT_EQ(DsDescribeMap(int32_t(empty)), "{}");
  EXPECT_EQ(Load("missing.dat"), -1);
}

// The header and the body checked by an independent computation of the same rule.
TEST_F(SecureMapTest, TheFileIsTheHeaderAndTheBase64OfTheJsonText) {
  const int32_t id = Sample();
  ASSERT_EQ(Save(id, "check.dat"), 0);
  // The script rebuilds the header: a 31-multiplier hash of the identity picks a position p, the
  // byte at p is XORed with 0x5A or 0xC3 by parity into a three-digit code inserted at p, and
  // eight-character slices of the two SHA-1 digests alternate for 80 characters. The body must be
  // strict base64 of JSON followed by exactly one NUL.
  const std::string script =
      "import hashlib,base64,json,sys\n"
      "data=open(sys.argv[1],'rb').read(); ident=sys.argv[2]\n"
      "s=0\n"
      "for c in ident.encode(): s=(s*31+c)&0xffffffff\n"
      "p=s%len(ident)\n"
      "code='%03d'%(ident.encode()[p]^(0x5A if p%2==0 else 0xC3))\n"
      "machine=ident[:p]+code+ident[p:]\n"
      "a=hashlib.sha1(machine.encode()+b'\\0').hexdigest(); b=hashlib.sha1(code.encode()+b'\\0').hexdigest()\n"
      "header=''.join(a[i*8:i*8+8]+b[i*8:i*8+8] for i in range(5))\n"
      "assert data[:80].decode()==header, (data[:80], header)\n"
      "body=base64.b64decode(data[80:],validate=True)\n"
      "assert body.endswith(b'\\0') and body.count(b'\\0')==1\n"
      "print(json.dumps(json.loads(body[:-1]),sort_keys=True,ensure_ascii=False))\n";
  WriteAll(area_.Top() + "/work/check.py", script);
  // The list's 3 prints as 3.0, so numbers are stored as floating point, and the escaped quotes
  // show the file's JSON escapes strings even though DsDescribeMap does not.
  EXPECT_EQ(RunCommand("python3 " + area_.Top() + "/work/check.py " + area_.Root() + "check.dat 4c4c4544-machine-one"),
            "{\"7\": \"seven\", \"day\": 12.5, \"squad\": [3.0, \"x\", {\"name\": \"Ana \\\"Ace\\\" / é\"}]}\n");
  const std::string header = SecureMap_MakeHeader("4c4c4544-machine-one");
  // The header length matches the 80 characters the script compares, all lowercase hex.
  EXPECT_EQ(header.size(), kSecureMapHeaderLength);
  EXPECT_EQ(header.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(SecureMap_MakeHeader("4c4c4544-machine-two"), header);
}

TEST_F(SecureMapTest, DamagedOrForeignFilesLoadAsMinusOne) {
  const int32_t id = Sample();
  // Builds the file bytes in memory for the current identity without writing, so each case can be
  // made by editing a copy.
  const std::string good = SecureMap_FileBytes(id, GetDeviceId());
  const std::string header = good.substr(0, kSecureMapHeaderLength);
  const auto body = [](const std::string& text) {
    // The text is encoded with its trailing NUL, so the buffer holds 4*ceil((size+1)/3) characters
    // plus a terminator; for "not json" that is 9 bytes, 12 characters and 13 slots.
    std::vector<char> out(4 * ((text.size() + 3) / 3) + 1);
    Base64_Encode(text.c_str(), int32_t(text.size() + 1), out.data());
    return std::string(out.data());
  };
  std::string changed = good;
  // Swapping between a and b keeps the header valid hex, so only the match against the identity
  // can fail.
  changed[5] = changed[5] == 'a' ? 'b' : 'a';
  std::string upper = good;
  // The header check is case-sensitive: upper-case hex is refused.
  for (size_t i = 0; i < kSecureMapHeaderLength; ++i) upper[i] = char(std::toupper(upper[i]));
  std::string garbled = good;
  // Replaces 8 base64 characters just past the header with characters outside the base64 alphabet.
  garbled.replace(kSecureMapHeaderLength + 8, 8, "!!!!!!!!");
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"79 bytes", good.substr(0, 79)},
      {"header only", header},
      {"a header character changed", changed},
      {"an upper-case header", upper},
      {"another machine", SecureMap_FileBytes(id, "another-machine")},
      {"garbled base64", garbled},
      {"cut inside the text", good.substr(0, kSecureMapHeaderLength + (good.size() - kSecureMapHeaderLength) / 2)},
      {"padding only", header + "===="},
      {"no JSON", header + body("not json")},
      {"an array", header + body("[1,2]")},
      {"an unclosed [", header + body("{\"a\":[1,2}")},
      {"a number", header + body("12")},
  };
  // Every refused load must leave the map table as it was, with no half-built map behind.
  const int32_t maps = DsMapTable().Count();
  for (const auto& c : cases) {
    WriteAll(area_.Root() + "bad.dat", c.bytes);
    EXPECT_EQ(Load("bad.dat"), -1) << c.what;
  }
  EXPECT_EQ(DsMapTable().Count(), maps);
  WriteAll(area_.Root() + "bad.dat", good);
  EXPECT_GE(Load("bad.dat"), 0);
  // The machine changes: its old files are foreign now.
  SetMachine("4c4c4544-machine-two");
  EXPECT_EQ(Load("bad.dat"), -1);
}

TEST_F(SecureMapTest, AFailedSaveSaysSoAndKeepsTheOldFile) {
  const int32_t id = Sample();
  ASSERT_EQ(Save(id, "slot.dat"), 0);
  const std::string before = ReadAll(area_.Root() + "slot.dat");
  testing::internal::CaptureStdout();
  // An absolute path outside the save root must be refused without creating anything there.
  const std::string outside = area_.Top() + "/work/slot.dat";
  EXPECT_EQ(Save(id, outside.c_str()), -1);
  // A plain file named blocked stands where the folder should be, so writing into it fails.
  WriteAll(area_.Root() + "blocked", "a file where a folder should be");
  EXPECT_EQ(Save(id, "blocked/slot.dat"), -1);
  const std::string log = testing::internal::GetCapturedStdout();
  // Only the blocked save is checked for its message, and a failed save leaves the earlier slot
  // file byte for byte the same.
  EXPECT_NE(log.find("ds_map_secure_save: could not write blocked/slot.dat"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_EQ(ReadAll(area_.Root() + "slot.dat"), before);
}

// The identity: the first machine-id file that has a line, else one made once and kept in the
// save area, so that two such machines never share one.
TEST_F(SecureMapTest, TheDeviceIdComesFromTheMachineOrIsKept) {
  const std::string work = area_.Top() + "/work/";
  WriteAll(work + "a", "abc123\n");
  // Surrounding spaces and the carriage return are trimmed, and only the first line counts.
  WriteAll(work + "b", "  xyz789 \r\nsecond line\n");
  WriteAll(work + "empty", "\n\n");
  const struct {
    std::vector<std::string> sources;
    const char* id;
  } cases[] = {
      {{work + "a", work + "b"}, "abc123"},
      {{work + "missing", work + "b"}, "xyz789"},
      {{work + "empty", work + "a"}, "abc123"},
  };
  for (const auto& c : cases) {
    DeviceId_SetSources(c.sources);
    EXPECT_EQ(GetDeviceId(), c.id);
  }
  // With no readable source, 32 lowercase hex characters are generated and written to the save
  // area followed by a newline.
  DeviceId_SetSources({work + "missing"});
  const std::string made = GetDeviceId();
  EXPECT_EQ(made.size(), 32u);
  EXPECT_EQ(made.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(ReadAll(area_.Root() + kDeviceIdFileName), made + "\n");
  // Setting the sources again drops the cached identity, so this call has to read the kept file
  // back.
  DeviceId_SetSources({work + "missing"});
  EXPECT_EQ(GetDeviceId(), made);  // read back, not made again
  std::filesystem::remove(area_.Root() + kDeviceIdFileName);
  // With the kept file removed, a fresh identity is generated.
  DeviceId_SetSources({work + "missing"});
  EXPECT_NE(GetDeviceId(), made);  // another machine without an id gets another identity
  // After a reset the identity is never empty, and repeated calls agree.
  DeviceId_Reset();
  EXPECT_FALSE(GetDeviceId().empty());
  EXPECT_EQ(GetDeviceId(), GetDeviceId());
}

}  // namespace
