// libFuzzer target: any bytes as an HTTP response handed to the transfer's callbacks as libcurl
// hands them: the part before the first zero byte as header lines (each ending at its line
// feed), the rest as body chunks whose sizes come from the body's first byte. Nothing may crash,
// leak, or allocate from the announced length past its cap. With FUZZ_WRITE_SEEDS=<folder> it
// writes a seed corpus and ends.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/data/ds_table.h"
#include "engine/online/http.h"
#include "tests/fuzz/fuzz_setup.h"

namespace {

std::vector<uint8_t> Seed(const std::string& headers, const std::string& body) {
  std::vector<uint8_t> seed(headers.begin(), headers.end());
  seed.push_back(0);
  seed.insert(seed.end(), body.begin(), body.end());
  return seed;
}

std::vector<std::vector<uint8_t>> Seeds() {
  return {
      Seed("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-A: b\r\n\r\n", "\x02hello"),
      Seed("HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\nHTTP/1.1 200 OK\r\nX-Twice: 1\r\nX-Twice: 2\r\n\r\n", "\x10" "body"),
      Seed("HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", "\x01x"),
      Seed("HTTP/1.1 200 OK\r\ncontent-length:\t123456789\r\n\r\n", std::string(300, 'z')),
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    Fuzz_Setup("http_", Seeds);
    return true;
  }();
  (void)ready;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t zero = input.find('\0');
  const std::string headers = input.substr(0, zero);
  const std::string body = zero == std::string::npos ? std::string() : input.substr(zero + 1);
  std::vector<std::string> lines, chunks;
  for (size_t at = 0; at < headers.size();) {
    size_t end = headers.find('\n', at);
    end = end == std::string::npos ? headers.size() : end + 1;
    lines.push_back(headers.substr(at, end - at));
    at = end;
  }
  const size_t piece = body.empty() ? 1 : 1 + static_cast<unsigned char>(body[0]);
  for (size_t at = 0; at < body.size(); at += piece) chunks.push_back(body.substr(at, piece));
  HTTP_ReplayResponse(lines, chunks);
  DataStructures_Reset();
  return 0;
}
