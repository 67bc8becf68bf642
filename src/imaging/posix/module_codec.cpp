// The codec on POSIX: a stand-in that loads the libvips module on the first call that decodes.
#include <atomic>
#include <mutex>
#include <string_view>

#include "imaging/module.h"
#include "platform/platform.h"

namespace vx::imaging {

namespace {

class ModuleProxy final : public Codec {
 public:
  explicit ModuleProxy(std::string path) : path_(std::move(path)) {}

  bool decode(std::string_view bytes, Size* size, std::string* why) override {
    Codec* codec = loaded(why);
    return codec != nullptr && codec->decode(bytes, size, why);
  }
  bool thumbnail(std::string_view bytes, uint32_t long_side, Encoded* out,
                 std::string* why) override {
    Codec* codec = loaded(why);
    return codec != nullptr && codec->thumbnail(bytes, long_side, out, why);
  }
  bool to_png(std::string_view bytes, Encoded* out, std::string* why) override {
    Codec* codec = loaded(why);
    return codec != nullptr && codec->to_png(bytes, out, why);
  }

 private:
  // The module's codec, loaded by the first caller while the others wait; null, with *why, when
  // it could not be. A module that could not be loaded for want of memory is tried again by the
  // next call, when memory may have come free; any other failure stands for the whole run.
  Codec* loaded(std::string* why) {
    if (Codec* codec = codec_.load(std::memory_order_acquire)) return codec;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (codec_.load(std::memory_order_relaxed) == nullptr && !given_up_) load();
    Codec* codec = codec_.load(std::memory_order_relaxed);
    if (codec == nullptr) *why = failure_;
    return codec;
  }

  void load() {
    std::string words;
    Codec* codec = nullptr;
    if (path_.empty()) {
      words = "this program cannot tell where it is";
    } else if (void* module = platform::load_library(path_, &words); module == nullptr) {
      // The loader's words begin with the path, which ours name already.
      if (words.starts_with(path_ + ": ")) words.erase(0, path_.size() + 2);
    } else {
      const auto* build =
          static_cast<const char*>(platform::library_symbol(module, kModuleBuildSymbol, &words));
      if (build != nullptr && std::string_view(build) != kModuleBuild) {
        words = "it is of another build: " + std::string(build) + ", not " + kModuleBuild;
      } else if (build != nullptr) {
        if (void* entry = platform::library_symbol(module, kModuleCodecSymbol, &words)) {
          const std::string folder = path_.substr(0, path_.rfind('/'));
          codec = reinterpret_cast<ModuleCodec>(entry)(folder.c_str());
          if (codec == nullptr) words = "its codec did not start";
        }
      }
    }
    if (codec != nullptr) {
      codec_.store(codec, std::memory_order_release);
      return;
    }
    const std::string what = "the imaging module " + (path_.empty() ? "" : path_ + " ") +
                             "cannot be loaded (" + words + ")";
    // The system loader's words when the address space had no room for a library.
    const bool no_memory = words.find("failed to map segment") != std::string::npos ||
                           words.find("cannot map zero-fill pages") != std::string::npos ||
                           words.find("annot allocate memory") != std::string::npos;
    failure_ = not_decoded_here(no_memory ? "out of memory: " + what : what);
    given_up_ = !no_memory;
  }

  const std::string path_;
  std::atomic<Codec*> codec_ = nullptr;
  std::mutex mutex_;
  bool given_up_ = false;
  std::string failure_;
};

}  // namespace

std::string module_path() {
  const std::string program = platform::program_file();
  if (program.empty()) return "";
  std::string folder = program.substr(0, program.rfind('/'));
  const std::string beside = folder + "/" + VX_IMAGING_MODULE_NAME;
  // The build tree has the module beside the program; an installed program never does.
  if (platform::native_file_exists(beside)) return beside;
  // The program's path has its links resolved, so "../" may be taken off by its words.
  std::string_view rest = VX_IMAGING_MODULE_FROM_PROGRAM;
  while (rest.starts_with("../") && folder.rfind('/') != std::string::npos) {
    folder.erase(folder.rfind('/'));
    rest.remove_prefix(3);
  }
  return folder + "/" + std::string(rest) + "/" + VX_IMAGING_MODULE_NAME;
}

std::unique_ptr<Codec> module_codec(std::string path) {
  return std::make_unique<ModuleProxy>(std::move(path));
}

Codec& system_codec() {
  static const std::unique_ptr<Codec> codec = module_codec(module_path());
  return *codec;
}

}  // namespace vx::imaging
