// The POSIX codec's home: libvips and the hundred libraries it brings are loaded only when a
// picture is first decoded, from a module of their own (vorlix-imaging.so), so that a run that
// decodes nothing (a text or CSV report, --version) never maps them. The program holds the pure
// parts of this layer (sniff, structure, budget, BMP) and exports them to the module, which holds
// only what needs libvips.
#pragma once

#include <memory>
#include <string>

#include "imaging/imaging.h"

namespace vx::imaging {

// What the module exports, by name: its build (a C string, kModuleBuild of the build that made
// it) and its codec, given the module's own folder. A module whose build is not ours is refused
// before any of its code runs: its Codec and the pure parts it calls may not match ours.
inline constexpr char kModuleBuildSymbol[] = "vx_imaging_build";
inline constexpr char kModuleCodecSymbol[] = "vx_imaging_codec";
using ModuleCodec = Codec* (*)(const char* module_folder);
// The project's version and this interface's number, raised whenever the Codec, the pure parts
// the module calls or the entry change.
#define VX_IMAGING_MODULE_BUILD "vorlix " VX_IMAGING_VERSION ", imaging module 1"
inline constexpr char kModuleBuild[] = VX_IMAGING_MODULE_BUILD;

// Where this program's module is: beside the program (the build tree), else in the installed
// layout's private library folder, found from the program's own path; empty when the program
// cannot tell where it is. Never the current folder, the environment or the library search path.
std::string module_path();

// A codec that loads the module at `path` (absolute) on its first call, once for all threads, and
// forwards every call to it. When the module cannot be loaded (missing, of another build, libvips
// missing), every call fails with "not decoded here: the imaging module <path> cannot be loaded
// (<why>)", a failure of this machine; when the address space had no room for it, "not decoded
// here: out of memory: the imaging module ...", and the next call tries again. system_codec() is
// one of these for module_path().
std::unique_ptr<Codec> module_codec(std::string path);

}  // namespace vx::imaging
