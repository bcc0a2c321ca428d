// Whole-file reads through the POSIX calls: the size comes from the open file itself, so what
// is read is what was checked (a directory or a device never reaches the read).
#include "engine/core/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Closes the descriptor on every way out.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) close(fd);
  }
};

bool Fail(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return false;
}

std::string OpenFailure(int error) {
  if (error == ENOENT || error == ENOTDIR) return "does not exist";
  if (error == EISDIR) return "is a directory";
  return std::string("cannot be opened (") + std::strerror(error) + ")";
}

// Opens path for reading and checks that it is a regular file within limit; the descriptor and
// its size, or a reason.
bool OpenRegular(const std::string& path, size_t limit, FileDescriptor* file, size_t* size, std::string* why) {
  file->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (file->fd < 0) return Fail(why, OpenFailure(errno));
  struct stat st;
  if (fstat(file->fd, &st) != 0) return Fail(why, std::string("cannot be examined (") + std::strerror(errno) + ")");
  if (S_ISDIR(st.st_mode)) return Fail(why, "is a directory");
  if (!S_ISREG(st.st_mode)) return Fail(why, "is not a regular file");
  if (st.st_size < 0 || uint64_t(st.st_size) > limit)
    return Fail(why, "is too large (" + std::to_string(st.st_size) + " bytes)");
  *size = size_t(st.st_size);
  return true;
}

}  // namespace

bool File_IsReadable(const std::string& path) {
  FileDescriptor file{-1};
  size_t size = 0;
  return OpenRegular(path, SIZE_MAX, &file, &size, nullptr);
}

bool File_ReadWholeInto(const std::string& path, FileReadAllocate allocate, void* context, size_t* size,
                        std::string* why, size_t limit) {
  *size = 0;
  FileDescriptor file{-1};
  size_t length = 0;
  if (!OpenRegular(path, limit, &file, &length, why)) return false;
  uint8_t* bytes = allocate(length, context);
  size_t done = 0;
  while (done < length) {
    const ssize_t n = read(file.fd, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(why, std::string("cannot be read (") + std::strerror(errno) + ")");
    // A file that shrank while it was read is not the file that was measured.
    if (n == 0) return Fail(why, "changed while it was read");
    done += size_t(n);
  }
  *size = length;
  return true;
}

bool File_ReadWhole(const std::string& path, std::vector<uint8_t>* out, std::string* why, size_t limit) {
  out->clear();
  size_t size = 0;
  const auto intoVector = [](size_t n, void* context) {
    auto* vector = static_cast<std::vector<uint8_t>*>(context);
    vector->resize(n);
    return vector->data();
  };
  if (File_ReadWholeInto(path, intoVector, out, &size, why, limit)) return true;
  out->clear();
  return false;
}
