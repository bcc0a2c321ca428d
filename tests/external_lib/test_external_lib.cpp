// A small shared library that the external-call tests load: real and text arguments and results,
// every argument count up to 16, and a call counter that shows whether a call reached it.
#include <cstdio>
#include <cstring>
#include <thread>

namespace {
int g_calls = 0;
char g_text[256];
}  // namespace

extern "C" {

double ext_calls() { return g_calls; }

double ext_add(double a, double b) {
  ++g_calls;
  return a + b;
}

double ext_none() {
  ++g_calls;
  return 42;
}

// Weights each argument by its place, so that an argument passed in the wrong place shows.
double ext_weigh16(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9,
                   double a10, double a11, double a12, double a13, double a14, double a15, double a16) {
  ++g_calls;
  const double a[16] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16};
  double sum = 0;
  for (int i = 0; i < 16; ++i) sum += a[i] * (i + 1);
  return sum;
}

double ext_weigh5(double a1, double a2, double a3, double a4, double a5) {
  ++g_calls;
  return a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5;
}

const char* ext_greet(const char* name) {
  ++g_calls;
  std::snprintf(g_text, sizeof g_text, "hello %s", name ? name : "(null)");
  return g_text;
}

// Mixed kinds: real, text, real, text.
double ext_mix(double a, const char* s, double b, const char* t) {
  ++g_calls;
  return a * 1000 + double(s ? std::strlen(s) : 99) * 100 + b * 10 + double(t ? std::strlen(t) : 9);
}

const char* ext_null_text() {
  ++g_calls;
  return nullptr;
}

// Extension packages: init and final functions that say when they ran, and the engine's four
// entry points kept from a RegisterCallbacks export to post maps from a call or from a thread.
double ext_init() {
  std::printf("library init\n");
  std::fflush(stdout);
  return 1;
}
double ext_final() {
  std::printf("library final\n");
  std::fflush(stdout);
  return 1;
}

using PostMap = void (*)(int, int);
using CreateMap = int (*)(int, ...);
using AddReal = void (*)(int, const char*, double);
using AddString = void (*)(int, const char*, const char*);
PostMap g_post = nullptr;
CreateMap g_create = nullptr;
AddReal g_addReal = nullptr;
AddString g_addString = nullptr;

void ext_RegisterCallbacks(void* post, void* create, void* addReal, void* addString) {
  g_post = reinterpret_cast<PostMap>(post);
  g_create = reinterpret_cast<CreateMap>(create);
  g_addReal = reinterpret_cast<AddReal>(addReal);
  g_addString = reinterpret_cast<AddString>(addString);
}

// Posts a map as event sub, made on the calling thread or on a thread of the library's own.
// Ids that name no map are used too: the engine ignores them.
static void PostFrom(const char* where, int sub) {
  const int map = g_create(2, "where", where, 0.0, "count", static_cast<const char*>(nullptr), 2.0);
  g_addReal(map, "extra", 5);
  g_addString(map, "who", "library");
  g_addReal(987654, "ghost", 1);
  g_post(-7, sub);
  g_post(map, sub);
}
double ext_post_now(double sub) {
  if (!g_post) return -1;
  PostFrom("call", int(sub));
  return 1;
}
double ext_post_from_thread(double sub) {
  if (!g_post) return -1;
  std::thread([sub] { PostFrom("thread", int(sub)); }).join();
  return 1;
}

}  // extern "C"
