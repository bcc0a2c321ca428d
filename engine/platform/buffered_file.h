// Buffered files: a whole file read into memory at open, read, written and sought there, and
// written back in one piece at close through the save area's whole-file write. Behind every file
// handle of the game and behind the engine's own whole-file readers.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/platform/save_area.h"

// The byte read past the end.
constexpr int kBufferedFileEndMarker = 0xFF;

struct BufferedFile {
  // The content, always followed by one zero byte so that number parsing stops at its end.
  FileBytes bytes = FileBytes(1, 0);
  int32_t size = 0;
  int32_t position = 0;
  bool text = false;
  // Set when opened for writing: the content goes back to path at close.
  bool writeBack = false;
  std::string path;
  // The file exists but could not be read: writing it back would replace what it holds.
  bool unreadable = false;
};

// Opens a file (a path already translated by the caller). Mode letters anywhere in mode: t text,
// r read, w write, a append (read and write, positioned at the end), + write. Reading tries the
// read translation, then the write translation. Null when reading was asked, nothing was read
// and no writing was asked. In text mode a leading UTF-8 byte-order mark is skipped (it stays in
// the content).
BufferedFile* BufferedFile_Open(const char* path, const char* mode);
// A read-only file over the bytes of a text (no terminator, no byte-order mark handling).
BufferedFile* BufferedFile_FromText(const char* text);
// Writes a file opened for writing back to its path (write translation again) and frees the
// file. False when the write failed or was refused (a console line says which); true otherwise.
bool BufferedFile_Close(BufferedFile* file);

int32_t BufferedFile_Tell(const BufferedFile* file);
// whence 0 from the start, 1 from the position, 2 back from the end; others leave the position.
// The new position.
int32_t BufferedFile_Seek(BufferedFile* file, int32_t offset, int32_t whence);
inline bool BufferedFile_Eof(const BufferedFile* file) { return file->position >= file->size; }
// At the end, or on a CR or LF (not consumed).
bool BufferedFile_Eoln(const BufferedFile* file);
// The byte at the position, advancing; at the end the end marker (the position still advances).
int BufferedFile_ReadByte(BufferedFile* file);
// The rest of the line: the bytes from the position up to the next CR or LF (left in place) or
// the end, the position moved past them. Valid until the file changes.
std::string_view BufferedFile_ReadLineRest(BufferedFile* file);
// The same move, giving only the bytes before the first zero byte among them (where a text
// stops). In line: it reads every line of a text file.
inline std::string_view BufferedFile_ReadLineText(BufferedFile* file);
// The length of the LF (1) or CR LF (2) standing at the position, else 0: where a read of the
// line's rest has most often left it. The two bytes are read as one; the second is at most the
// zero byte after the content.
inline int32_t BufferedFile_LineEndAt(const BufferedFile* file) {
  const int32_t at = file->position;
  if (at >= file->size) return 0;
  const uint8_t* b = file->bytes.data() + at;
  uint16_t two = 0;
  std::memcpy(&two, b, 2);
  constexpr uint8_t kCrLf[2] = {'\r', '\n'};
  if (two == std::bit_cast<uint16_t>(kCrLf)) return 2;
  return b[0] == '\n' ? 1 : 0;
}
// Moves past the LF or CR LF standing at the position; its length, or 0 with nothing moved.
inline int32_t BufferedFile_SkipLineEnd(BufferedFile* file) {
  const int32_t n = BufferedFile_LineEndAt(file);
  file->position += n;
  return n;
}
// The bytes from the position through the next LF (included) or to the end, the position moved
// past them. Valid until the file changes.
std::string_view BufferedFile_ReadThroughLineFeed(BufferedFile* file);
// Skips white space, then reads a number (C locale) and advances past it; the characters used
// (0 when no number stands there: the white space stays consumed).
int32_t BufferedFile_ReadReal(BufferedFile* file, double* out);
// Raw copies of size x count bytes at the position; the bytes copied. Writes grow the file.
int32_t BufferedFile_Read(BufferedFile* file, void* destination, int32_t size, int32_t count);
int32_t BufferedFile_Write(BufferedFile* file, const void* source, int32_t size, int32_t count);
// Writes a text with every LF not preceded by CR written as CR LF; the bytes written.
int32_t BufferedFile_WriteText(BufferedFile* file, const char* text);

// The line search, in line for the line reads ------------------------------------------------------
namespace buffered_file_search {

// The bytes that stop a line's search, as bits by value: CR and LF, and with orZero a zero byte.
template <bool orZero>
constexpr uint32_t kStops = 1u << '\r' | 1u << '\n' | (orZero ? 1u : 0u);

// Whether c ends a line's search.
template <bool orZero>
inline bool StopsLine(char c) {
  return uint8_t(c) <= '\r' && (kStops<orZero> >> uint8_t(c) & 1);
}

#if defined(__SSE2__)
// The bytes of the sixteen at p that are at most 13 (CR), as bits: every stop is one of them (the
// bytes that 13 taken away with a floor of zero leaves at zero).
inline uint64_t StopCandidates(const char* p) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return unsigned(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(block, _mm_set1_epi8('\r')), _mm_setzero_si128())));
}

// The first stop among the candidates hits at p, or null.
template <bool orZero>
[[gnu::always_inline]] inline const char* FirstStop(const char* p, uint64_t hits) {
  for (uint64_t h = hits; h != 0; h &= h - 1) {
    const auto at = size_t(__builtin_ctzll(h));
    if (kStops<orZero> >> uint8_t(p[at]) & 1) return p + at;  // a candidate is at most 13
  }
  return nullptr;
}
#endif

// The first CR or LF in [p, end), or end; with orZero, the first zero byte stops the search too.
// Sixty-four bytes, then sixteen, are looked at together while they lie inside the range, sixteen
// with one saturating subtraction and one compare (the candidates; other control bytes among
// them, a tab, are passed over one by one): most lines end within the first sixty-four, so the
// search then takes no branch that depends on the line's length.
template <bool orZero>
[[gnu::always_inline]] inline const char* FindLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  for (; end - p >= 64; p += 64) {
    const uint64_t hits = StopCandidates(p) | StopCandidates(p + 16) << 16 | StopCandidates(p + 32) << 32 |
                          StopCandidates(p + 48) << 48;
    if (hits)
      if (const char* stop = FirstStop<orZero>(p, hits)) return stop;
  }
  for (; end - p >= 16; p += 16)
    if (const uint64_t hits = StopCandidates(p))
      if (const char* stop = FirstStop<orZero>(p, hits)) return stop;
#endif
  while (p < end && !StopsLine<orZero>(*p)) ++p;
  return p;
}

}  // namespace buffered_file_search

// The rest of BufferedFile_ReadLineText when the text stopped at a zero byte: the line end is
// looked for on from there (out of line: texts seldom hold zero bytes).
std::string_view BufferedFile_ReadPastZero(BufferedFile* file, const char* start, const char* zero);

[[gnu::always_inline]] inline std::string_view BufferedFile_ReadLineText(BufferedFile* file) {
  const int32_t from = file->position;
  if (from >= file->size) return {};
  const char* data = reinterpret_cast<const char*>(file->bytes.data());
  const char* start = data + from;
  const char* limit = data + file->size;
  // One search finds the line end or, first, a zero byte (the one after the content included).
  const char* stop = buffered_file_search::FindLineEnd<true>(start, limit);
  if (*stop == 0 && stop != limit) [[unlikely]]
    return BufferedFile_ReadPastZero(file, start, stop);
  file->position = int32_t(stop - data);
  return {start, size_t(stop - start)};
}
