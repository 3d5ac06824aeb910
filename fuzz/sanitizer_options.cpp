// AddressSanitizer's settings for the fuzz targets. A freed block is held
// back from reuse until 16 MB more were freed, not 256: enough to catch a
// use after free within an input and well beyond it, while the blocks of
// one input after another come from memory already mapped and touched,
// where fresh blocks cost each input page faults and clearing.

extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=16";
}
