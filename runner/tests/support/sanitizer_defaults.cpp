// The leak check's defaults for the host's offscreen tests. The booted
// module lists the microphones through PortAudio, which has ALSA load and
// unload its plug-ins; what the sanitizer runtime allocates while such a
// plug-in loads is reported as lost once it is unloaded. Whole allocation
// stacks let the suppression see ALSA's loader under it (a stack cut at the
// unloaded plug-in could not be told apart from a leak of ours).
extern "C" {

const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

const char* __lsan_default_suppressions() { return "leak:snd_dlopen\n"; }

}  // extern "C"
