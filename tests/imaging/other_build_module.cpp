// A module as another build of vorlix would make it: the program must refuse it by its build
// alone, before any of its code runs (its codec would end the process).
#include <cstdlib>

extern "C" {
__attribute__((visibility("default"))) extern const char vx_imaging_build[];
const char vx_imaging_build[] = "vorlix 0.9.0, imaging module 0";

__attribute__((visibility("default"))) void* vx_imaging_codec(const char*) { std::abort(); }
}
