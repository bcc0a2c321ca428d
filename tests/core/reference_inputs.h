// Shared table of byte strings with their checksums, digests and base64 text, for the CRC-32,
// digest and base64 suites. Expected values come from Python's zlib, hashlib and base64.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace reference {

// The "long" input: 100003 bytes of a pattern that covers every byte value at every offset.
inline std::string LongPattern() {
  std::string s(100003, '\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 131 + (i >> 8)) & 0xFF);
  return s;
}

inline std::string BinaryUpDown() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  for (int i = 255; i >= 0; --i) s.push_back(static_cast<char>(i));
  return s;
}

struct Input {
  const char* name;
  std::string bytes;
  uint32_t crc;        // the engine's register: zlib's CRC-32 complemented
  const char* md5;     // lower-case hex
  const char* sha1;    // lower-case hex
  const char* base64;  // full text, or null when only its length and CRC are kept
  size_t base64Length;
  uint32_t base64Crc;  // the engine's register over the base64 text
};

inline const std::vector<Input>& Inputs() {
  static const std::vector<Input> inputs = {
      {"empty", "", 0xffffffffu, "d41d8cd98f00b204e9800998ecf8427e",
       "da39a3ee5e6b4b0d3255bfef95601890afd80709", "", 0, 0},
      {"abc", "abc", 0xcadbbe3du, "900150983cd24fb0d6963f7d28e17f72",
       "a9993e364706816aba3e25717850c26c9cd0d89d", "YWJj", 0, 0},
      {"sentence", "The quick brown fox jumps over the lazy dog", 0xbeb05cc6u,
       "9e107d9d372bb6826bd81d3542a419d6", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12",
       "VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyIHRoZSBsYXp5IGRvZw==", 0, 0},
      {"utf8",
       "Gr\xc3\xbc\xc3\x9f"
       "e, \xe4\xb8\x96\xe7\x95\x8c! \xe2\x9c\x93 \xf0\x9f\x98\x80",
       0x90b645efu, "260914a5e4ef2436a1bf69df97d596be", "6eed5a529555126b6541816553a746b19f822f01",
       "R3LDvMOfZSwg5LiW55WMISDinJMg8J+YgA==", 0, 0},
      {"binary", BinaryUpDown(), 0x10a0e7f0u, "1c98b977ebc1ebe698ebff98bb93900b",
       "967cf8a6c7bef8d19680bc8e04a42e858e3b16da", nullptr, 684, 0x11298cbdu},
      // 55, 56 and 64 bytes sit on either side of the digests' padding boundary.
      {"block55", std::string(55, 'x'), 0x318bd8a3u, "04364420e25c512fd958a70738aa8f72",
       "cef734ba81a024479e09eb5a75b6ddae62e6abf1",
       "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eA==", 0, 0},
      {"block56", std::string(56, 'y'), 0x8ad23592u, "6c830a5d23df58dbe0171eb5639bf3e4",
       "8902d391f35bbaf08469aee6ab763e4048f3f6ba",
       "eXl5eXl5eXl5eXl5eXl5eXl5eXl5eXl5eXl5eXl5eXl5eXl5eXl5eXl5eXl5eXl5eXl5eXl5eXk=", 0, 0},
      {"block64", std::string(64, 'z'), 0x39ad40dfu, "3ecc49f9d9d6c263b4f0de7fc3f38aed",
       "668cd5ae72f64e8194014f99778081e5ae46df53",
       "enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6eg==",
       0, 0},
      {"long", LongPattern(), 0x9fd313ecu, "5755db92ccf5d91685a1b7e9c0a0c328",
       "1967244a322d133b906938e3f7360c3b11c248b9", nullptr, 133340, 0xfd2d0b15u},
      {"million_a", std::string(1000000, 'a'), 0x23da4043u, "7707d6ae4e027c70eea2a935c2296f21",
       "34aa973cd4c4daa4f61eeb2bdbad27316534016f", nullptr, 1333336, 0xfa95f0ecu},
  };
  return inputs;
}

}  // namespace reference
