// Default AddressSanitizer options of the XML tests and fuzzers: the engine's
// suppressions (see engine.supp). ASAN_OPTIONS from the environment adds to
// these and wins where both set the same option.
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options() {
  return "suppressions=" VSC_ENGINE_SUPPRESSIONS;
}
