// Linked into the sanitizer builds of the test programs that load the browser
// engine. The engine's own code frees some objects with a sized delete that
// does not match their allocation; those reports are about the engine, not
// about us, and cannot be suppressed by library, so this one check is off in
// these programs. ASan reads this before ASAN_OPTIONS, which still applies.

extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
