// The leak checker's settings for every program and test of the sanitizers' build, read by its
// runtime before main. The imaging module brings libvips and glib in by dlopen: glib keeps data
// of its own in each thread's dynamic TLS, which the checker of GCC 12 cannot walk (it stops with
// "Tracer caught signal 11"), so TLS is not taken for roots, and what glib and libvips hold that
// way (reachable, never freed by design) is not reported, nor the C library's last loader error,
// which it keeps per thread there too. Leaks of our own are reported as ever.
extern "C" const char* __lsan_default_options() { return "use_tls=0:print_suppressions=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libvips.so\nleak:_dlerror_run\n";
}
