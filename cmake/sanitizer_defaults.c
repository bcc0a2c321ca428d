/* Options that every checked program starts with (the ASAN_OPTIONS variable still overrides
 * each one).
 *
 * intercept_tls_get_addr=0: the sanitizers' record of the thread-local blocks that loaded
 * libraries get through __tls_get_addr is unreliable on this C library. Now and then it notes a
 * block at a garbage address (seen for a module of the GL driver), and the leak check at exit
 * then crashes scanning it: a test that passed fails with "Tracer caught signal 11". Our own
 * thread-locals live in the programs' static thread-local blocks, which the leak check still
 * scans. */
__attribute__((visibility("default"), used)) const char* __asan_default_options(void) {
  return "intercept_tls_get_addr=0";
}

/* The sanitizer runtime defines a weak __asan_default_options of its own, which would satisfy the
 * programs' links without this file: the links ask for this name instead. */
__attribute__((used)) const int holdout_sanitizer_defaults = 1;
