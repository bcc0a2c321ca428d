/* A program the launcher tests start: it writes its process id, its working folder and every
   argument it received (each ended by a zero byte) to the file $ARGV_RECORD_FILE, after
   sleeping $ARGV_RECORD_SLEEP_MS milliseconds. The file appears whole (written beside it, then
   renamed), so a test that finds it can read it at once. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  const char* target = getenv("ARGV_RECORD_FILE");
  const char* sleepMs = getenv("ARGV_RECORD_SLEEP_MS");
  if (!target) return 2;
  if (sleepMs) {
    const long ms = atol(sleepMs);
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
  }
  char temporary[4096];
  snprintf(temporary, sizeof temporary, "%s.part", target);
  FILE* f = fopen(temporary, "wb");
  if (!f) return 3;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  fprintf(f, "%ld", (long)getpid());
  fputc(0, f);
  fwrite(cwd, 1, strlen(cwd) + 1, f);
  for (int i = 1; i < argc; ++i) fwrite(argv[i], 1, strlen(argv[i]) + 1, f);
  fclose(f);
  return rename(temporary, target) == 0 ? 0 : 4;
}
