// The codec on Windows: the Windows Imaging Component, part of the system since Vista, so that
// the programs bundle no library of pictures.
//
// As on POSIX, the decoder is ours to choose from the first bytes (sniff()): the system's own
// for JPEG, PNG, GIF, BMP and TIFF, and for WebP where a WebP codec is installed (Windows 10 and
// later ship one; without it, "unsupported: WebP"). Each call holds what its picture is charged
// of the process's decoding budget (its frame as its headers claim it, and the 32-bit copy every
// call converts it to), before a pixel is decoded; one that could never fit is refused. Every pixel
// is asked for (CopyPixels of the whole frame, a band of rows at a time); some WIC decoders fill in
// a cut-off file instead of failing, so a file whose structure ends past its bytes is cut off
// whatever the decoder said (cut_off()).
//
// COM is started on each calling thread, once, in the multithreaded apartment (a thread already
// in another apartment keeps it: WIC works in either), with a factory of its own.
#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "imaging/common.h"

// The JPEG decoder's reduced-scale decoding (mingw-w64's wincodec.h leaves it out).
MIDL_INTERFACE("3B16811B-6A43-4ec9-B713-3D5A0C13B940")
IWICBitmapSourceTransform : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CopyPixels(
      const WICRect* rect, UINT width, UINT height, WICPixelFormatGUID* format,
      WICBitmapTransformOptions transform, UINT stride, UINT size, BYTE* buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClosestSize(UINT * width, UINT * height) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID * format) = 0;
  virtual HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform,
                                                         BOOL * supported) = 0;
};
__CRT_UUID_DECL(IWICBitmapSourceTransform, 0x3b16811b, 0x6a43, 0x4ec9, 0xb7, 0x13, 0x3d, 0x5a, 0x0c,
                0x13, 0xb9, 0x40)

namespace vx::imaging {

namespace {

// A COM reference, released when it goes.
template <typename T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  Com(Com&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  Com& operator=(Com&& other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Com() { reset(); }
  void reset() {
    if (p_ != nullptr) p_->Release();
    p_ = nullptr;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T** put() {
    reset();
    return &p_;
  }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// COM and a factory for the calling thread, made on its first call and kept while it lives.
class Thread {
 public:
  static Thread& get() {
    thread_local Thread thread;
    return thread;
  }
  IWICImagingFactory* factory() const { return factory_.get(); }

 private:
  Thread() {
    const HRESULT started = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    uninitialize_ = SUCCEEDED(started);  // S_FALSE too: each success is matched
    if (FAILED(started) && started != RPC_E_CHANGED_MODE) return;
    ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                       IID_PPV_ARGS(factory_.put()));
  }
  ~Thread() {
    factory_.reset();
    if (uninitialize_) ::CoUninitialize();
  }

  bool uninitialize_ = false;
  Com<IWICImagingFactory> factory_;
};

// The decoder's failure in a few words.
std::string words(HRESULT result) {
  static constexpr struct {
    HRESULT result;
    const char* words;
  } kWords[] = {
      {WINCODEC_ERR_BADHEADER, "bad header"},
      {WINCODEC_ERR_BADIMAGE, "bad image data"},
      {WINCODEC_ERR_BADSTREAMDATA, "bad data"},
      {WINCODEC_ERR_BADMETADATAHEADER, "bad metadata header"},
      {WINCODEC_ERR_FRAMEMISSING, "no picture in the file"},
      {WINCODEC_ERR_UNKNOWNIMAGEFORMAT, "not in the format its first bytes say"},
      {WINCODEC_ERR_UNSUPPORTEDVERSION, "a version of the format the decoder cannot read"},
      {WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT, "a pixel format the decoder cannot read"},
      {WINCODEC_ERR_IMAGESIZEOUTOFRANGE, "a size out of range"},
      {WINCODEC_ERR_STREAMREAD, "the data ends early"},
      {WINCODEC_ERR_INTERNALERROR, "the decoder failed"},
      {E_OUTOFMEMORY, "out of memory"},
      {E_INVALIDARG, "the decoder refused it"},
      {E_FAIL, "the decoder failed"},
  };
  for (const auto& known : kWords) {
    if (known.result == result) return known.words;
  }
  char code[32];
  std::snprintf(code, sizeof code, "error 0x%08lX", static_cast<unsigned long>(result));
  return code;
}

// One call on one picture: its bytes, their format, what it holds of the budget (within the
// hold its thread has already made, if any), and why it failed when it did.
struct Call {
  explicit Call(std::string_view b) : bytes(b), format(sniff(b)) {}

  // A decoder's failure: cut off when the file ends before its structure does; no memory for it
  // is this machine's failure.
  bool failed(HRESULT result) {
    if (result == E_OUTOFMEMORY) return refused(not_decoded_here("out of memory"));
    why = cut_off(format, bytes) || result == WINCODEC_ERR_STREAMREAD ? "cut off"
                                                                      : "damaged: " + words(result);
    return false;
  }
  bool refused(std::string text) {
    why = std::move(text);
    return false;
  }

  std::string_view bytes;
  Format format;
  std::string why;
  Hold own{decode_budget()};
  Hold* hold = Hold::on_this_thread();
};

// The WIC container format for a sniffed format.
const GUID* container(Format format) {
  switch (format) {
    case Format::kJpeg:
      return &GUID_ContainerFormatJpeg;
    case Format::kPng:
      return &GUID_ContainerFormatPng;
    case Format::kGif:
      return &GUID_ContainerFormatGif;
    case Format::kBmp:
      return &GUID_ContainerFormatBmp;
    case Format::kTiff:
      return &GUID_ContainerFormatTiff;
    case Format::kWebp:
      return &GUID_ContainerFormatWebp;
    case Format::kEmpty:
    case Format::kUnknown:
      return nullptr;
  }
  return nullptr;
}

// A picture's first frame, opened by the decoder of its format, its size within the cap.
struct Opened {
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  Size size;
};

bool open(Call& call, Opened* opened) {
  IWICImagingFactory* factory = Thread::get().factory();
  if (factory == nullptr) return call.refused("unsupported: the imaging component did not start");
  const GUID* format = container(call.format);
  if (format == nullptr)
    return call.refused(std::string("unsupported: ") + format_name(call.format));
  // Some decoders decode the whole picture as they start: the budget holds before them.
  if (!hold_picture(*call.hold, call.format, call.bytes, call.bytes.size(), &call.why)) {
    return false;
  }
  if (FAILED(factory->CreateDecoder(*format, nullptr, opened->decoder.put()))) {
    return call.refused(std::string("unsupported: ") + format_name(call.format));
  }
  Com<IWICStream> stream;
  HRESULT result = factory->CreateStream(stream.put());
  if (SUCCEEDED(result)) {
    // WIC only reads from the memory it is given.
    result =
        stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(call.bytes.data())),
                                     static_cast<DWORD>(call.bytes.size()));
  }
  if (SUCCEEDED(result)) {
    result = opened->decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand);
  }
  if (SUCCEEDED(result)) result = opened->decoder->GetFrame(0, opened->frame.put());
  UINT width = 0;
  UINT height = 0;
  if (SUCCEEDED(result)) result = opened->frame->GetSize(&width, &height);
  if (FAILED(result)) return call.failed(result);
  opened->size = {width, height};
  // The frame as the decoder holds it (as claimed, or 64 bits a pixel when the headers could not
  // be read), and the 32-bit copy it is converted to.
  const std::optional<Layout> layout = claimed_layout(call.format, call.bytes);
  const uint64_t pixels = uint64_t{width} * height;
  const uint64_t native = layout && layout->size.width == width && layout->size.height == height
                              ? decoded_bytes(*layout)
                              : pixels * 8;
  const uint64_t decoded = native + pixels * 4;
  const uint64_t charge = picture_charge(call.bytes.size(), decoded);
  if (charge > call.hold->budget().total()) {
    return call.refused(too_large_to_show(opened->size, decoded));
  }
  if (call.hold->at_least(charge)) return true;
  return call.refused(no_room_to_decode(charge, call.hold->budget().room()));
}

// Whether the frame's pixels carry transparency: an alpha channel, or a palette with it.
bool has_alpha(IWICBitmapFrameDecode* frame) {
  IWICImagingFactory* factory = Thread::get().factory();
  WICPixelFormatGUID format;
  if (FAILED(frame->GetPixelFormat(&format))) return false;
  if (format == GUID_WICPixelFormat1bppIndexed || format == GUID_WICPixelFormat2bppIndexed ||
      format == GUID_WICPixelFormat4bppIndexed || format == GUID_WICPixelFormat8bppIndexed) {
    Com<IWICPalette> palette;
    BOOL alpha = FALSE;
    return SUCCEEDED(factory->CreatePalette(palette.put())) &&
           SUCCEEDED(frame->CopyPalette(palette.get())) && SUCCEEDED(palette->HasAlpha(&alpha)) &&
           alpha;
  }
  Com<IWICComponentInfo> component;
  Com<IWICPixelFormatInfo2> info;
  BOOL alpha = FALSE;
  return SUCCEEDED(factory->CreateComponentInfo(format, component.put())) &&
         SUCCEEDED(component->QueryInterface(IID_PPV_ARGS(info.put()))) &&
         SUCCEEDED(info->SupportsTransparency(&alpha)) && alpha;
}

// The source in the pixel format wanted, through a converter where it is another.
HRESULT convert(IWICBitmapSource* source, const WICPixelFormatGUID& wanted,
                Com<IWICBitmapSource>* out) {
  WICPixelFormatGUID format;
  HRESULT result = source->GetPixelFormat(&format);
  if (FAILED(result)) return result;
  if (format == wanted) {
    source->AddRef();
    *out->put() = source;
    return S_OK;
  }
  Com<IWICFormatConverter> converter;
  result = Thread::get().factory()->CreateFormatConverter(converter.put());
  if (SUCCEEDED(result)) {
    result = converter->Initialize(source, wanted, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom);
  }
  if (SUCCEEDED(result)) result = converter->QueryInterface(IID_PPV_ARGS(out->put()));
  return result;
}

// Every pixel of the source, asked for a band of rows at a time into one band's memory.
HRESULT copy_every_pixel(IWICBitmapSource* source, Size size) {
  const UINT stride = size.width * 4;
  const UINT rows = std::max<UINT>(1, std::min<UINT>(size.height, (1u << 22) / stride));
  std::vector<BYTE> band(size_t{stride} * rows);
  for (UINT y = 0; y < size.height; y += rows) {
    const UINT height = std::min(rows, size.height - y);
    const WICRect rect{0, static_cast<INT>(y), static_cast<INT>(size.width),
                       static_cast<INT>(height)};
    const HRESULT result =
        source->CopyPixels(&rect, stride, static_cast<UINT>(band.size()), band.data());
    if (FAILED(result)) return result;
  }
  return S_OK;
}

// Pixels of 4 bytes, in rows without padding, turned as EXIF orientation `turn` (1 to 8) says
// the stored picture is to be shown. The system's flip-rotator is not used: Wine's only flips.
std::vector<BYTE> turned(const std::vector<BYTE>& in, Size* size, uint32_t turn) {
  const size_t w = size->width;
  const size_t h = size->height;
  const bool swaps = turn >= 5;
  const size_t out_width = swaps ? h : w;
  std::vector<BYTE> out(in.size());
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      size_t to_x = x;
      size_t to_y = y;
      switch (turn) {
        case 2:
          to_x = w - 1 - x;
          break;
        case 3:
          to_x = w - 1 - x, to_y = h - 1 - y;
          break;
        case 4:
          to_y = h - 1 - y;
          break;
        case 5:
          to_x = y, to_y = x;
          break;
        case 6:
          to_x = h - 1 - y, to_y = x;
          break;
        case 7:
          to_x = h - 1 - y, to_y = w - 1 - x;
          break;
        case 8:
          to_x = y, to_y = w - 1 - x;
          break;
        default:
          break;
      }
      std::copy_n(&in[(y * w + x) * 4], 4, &out[(to_y * out_width + to_x) * 4]);
    }
  }
  if (swaps) std::swap(size->width, size->height);
  return out;
}

// A JPEG decoded at a reduced scale where its decoder can (1/2, 1/4, 1/8), no smaller than
// twice `at_least` on either side, into a bitmap in memory; else the frame itself.
HRESULT reduced(IWICBitmapFrameDecode* frame, Size size, Size at_least,
                Com<IWICBitmapSource>* out) {
  Com<IWICBitmapSourceTransform> transform;
  UINT width = std::max(at_least.width * 2, 1u);
  UINT height = std::max(at_least.height * 2, 1u);
  if (width >= size.width || height >= size.height ||
      FAILED(frame->QueryInterface(IID_PPV_ARGS(transform.put()))) ||
      FAILED(transform->GetClosestSize(&width, &height)) || width >= size.width ||
      width < at_least.width || height < at_least.height) {
    frame->AddRef();
    *out->put() = frame;
    return S_OK;
  }
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  HRESULT result = transform->GetClosestPixelFormat(&format);
  if (FAILED(result)) return result;
  UINT bits = 0;
  {
    Com<IWICComponentInfo> component;
    Com<IWICPixelFormatInfo> info;
    result = Thread::get().factory()->CreateComponentInfo(format, component.put());
    if (SUCCEEDED(result)) result = component->QueryInterface(IID_PPV_ARGS(info.put()));
    if (SUCCEEDED(result)) result = info->GetBitsPerPixel(&bits);
    if (FAILED(result)) return result;
  }
  const UINT stride = (width * bits + 31) / 32 * 4;
  std::vector<BYTE> pixels(size_t{stride} * height);
  result = transform->CopyPixels(nullptr, width, height, &format, WICBitmapTransformRotate0, stride,
                                 static_cast<UINT>(pixels.size()), pixels.data());
  if (FAILED(result)) return result;
  Com<IWICBitmap> bitmap;
  result = Thread::get().factory()->CreateBitmapFromMemory(
      width, height, format, stride, static_cast<UINT>(pixels.size()), pixels.data(), bitmap.put());
  if (SUCCEEDED(result)) result = bitmap->QueryInterface(IID_PPV_ARGS(out->put()));
  return result;
}

// The source encoded as a picture of `container` (JPEG at quality 0.8, or PNG) into memory. The
// source's pixels are decoded as the encoder asks for them.
HRESULT encode(IWICBitmapSource* source, const GUID& container, std::string* bytes) {
  IWICImagingFactory* factory = Thread::get().factory();
  Com<IStream> stream;
  Com<IWICBitmapEncoder> encoder;
  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> options;
  HRESULT result = ::CreateStreamOnHGlobal(nullptr, TRUE, stream.put());
  if (SUCCEEDED(result)) result = factory->CreateEncoder(container, nullptr, encoder.put());
  if (SUCCEEDED(result)) result = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache);
  if (SUCCEEDED(result)) result = encoder->CreateNewFrame(frame.put(), options.put());
  if (SUCCEEDED(result) && container == GUID_ContainerFormatJpeg) {
    PROPBAG2 option{};
    option.pstrName = const_cast<wchar_t*>(L"ImageQuality");
    VARIANT quality{};  // as VariantInit leaves it
    quality.vt = VT_R4;
    quality.fltVal = 0.8f;
    result = options->Write(1, &option, &quality);
  }
  if (SUCCEEDED(result)) result = frame->Initialize(options.get());
  UINT width = 0;
  UINT height = 0;
  if (SUCCEEDED(result)) result = source->GetSize(&width, &height);
  if (SUCCEEDED(result)) result = frame->SetSize(width, height);
  // The encoder may take another pixel format than the source's: it says which.
  WICPixelFormatGUID format;
  if (SUCCEEDED(result)) result = source->GetPixelFormat(&format);
  WICPixelFormatGUID taken = format;
  if (SUCCEEDED(result)) result = frame->SetPixelFormat(&taken);
  Com<IWICBitmapSource> converted;
  if (SUCCEEDED(result)) result = convert(source, taken, &converted);
  if (SUCCEEDED(result)) result = frame->WriteSource(converted.get(), nullptr);
  if (SUCCEEDED(result)) result = frame->Commit();
  if (SUCCEEDED(result)) result = encoder->Commit();
  HGLOBAL memory = nullptr;
  if (SUCCEEDED(result)) result = ::GetHGlobalFromStream(stream.get(), &memory);
  STATSTG stat{};
  if (SUCCEEDED(result)) result = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(result)) return result;
  const void* data = ::GlobalLock(memory);
  if (data == nullptr) return E_OUTOFMEMORY;
  bytes->assign(static_cast<const char*>(data), static_cast<size_t>(stat.cbSize.QuadPart));
  ::GlobalUnlock(memory);
  return S_OK;
}

// A long side no thumbnail needs, and far from UINT's end.
constexpr uint32_t kMaxThumbnail = 1u << 16;

class WicCodec final : public Codec {
 public:
  bool decode(std::string_view bytes, Size* size, std::string* why) override {
    Call call(bytes);
    Size decoded;
    if (!guarded(call, [&] { return decode(call, &decoded); })) {
      *why = call.why;
      return false;
    }
    if (!whole(call, why)) return false;
    *size = decoded;
    return true;
  }

  bool thumbnail(std::string_view bytes, uint32_t long_side, Encoded* out,
                 std::string* why) override {
    if (long_side == 0 || long_side > kMaxThumbnail) {
      *why = "unsupported: a thumbnail's long side of " + std::to_string(long_side) + " pixels";
      return false;
    }
    Call call(bytes);
    Encoded made;
    if (!guarded(call, [&] { return thumbnail(call, long_side, &made); })) {
      *why = call.why;
      return false;
    }
    if (!whole(call, why)) return false;
    *out = std::move(made);
    return true;
  }

  bool to_png(std::string_view bytes, Encoded* out, std::string* why) override {
    Call call(bytes);
    Opened opened;
    Encoded made;
    const bool done = guarded(call, [&] {
      if (!open(call, &opened)) return false;
      const HRESULT result = encode(opened.frame.get(), GUID_ContainerFormatPng, &made.bytes);
      return SUCCEEDED(result) || call.failed(result);
    });
    if (!done) {
      *why = call.why;
      return false;
    }
    if (!whole(call, why)) return false;
    made.size = opened.size;
    made.format = Format::kPng;
    *out = std::move(made);
    return true;
  }

 private:
  // A call's work, an allocation of ours that fails being this machine's failure.
  template <typename Work>
  static bool guarded(Call& call, Work work) {
    try {
      return work();
    } catch (const std::bad_alloc&) {
      return call.refused(not_decoded_here("out of memory"));
    }
  }

  // A file cut off is so whatever the decoder made of it.
  static bool whole(const Call& call, std::string* why) {
    if (!cut_off(call.format, call.bytes)) return true;
    *why = "cut off";
    return false;
  }

  static bool decode(Call& call, Size* size) {
    Opened opened;
    if (!open(call, &opened)) return false;
    Com<IWICBitmapSource> pixels;
    HRESULT result = convert(opened.frame.get(), GUID_WICPixelFormat32bppBGRA, &pixels);
    if (SUCCEEDED(result)) result = copy_every_pixel(pixels.get(), opened.size);
    if (FAILED(result)) return call.failed(result);
    *size = opened.size;
    return true;
  }

  // Decoded (at a reduced scale where the JPEG decoder can), converted to 32-bit pixels
  // (premultiplied where there is transparency, so that scaling does not darken the edges),
  // scaled, copied out (the pixels are decoded then), turned, and encoded from memory.
  static bool thumbnail(Call& call, uint32_t long_side, Encoded* out) {
    Opened opened;
    if (!open(call, &opened)) return false;
    IWICImagingFactory* factory = Thread::get().factory();
    Size size = fit_within(opened.size, long_side);
    const bool alpha = has_alpha(opened.frame.get());
    Com<IWICBitmapSource> source;
    HRESULT result = call.format == Format::kJpeg
                         ? reduced(opened.frame.get(), opened.size, size, &source)
                         : opened.frame->QueryInterface(IID_PPV_ARGS(source.put()));
    Com<IWICBitmapSource> converted;
    if (SUCCEEDED(result)) {
      result =
          convert(source.get(),
                  alpha ? GUID_WICPixelFormat32bppPBGRA : GUID_WICPixelFormat32bppBGRA, &converted);
    }
    Com<IWICBitmapSource> scaled;
    UINT width = 0;
    UINT height = 0;
    if (SUCCEEDED(result)) result = converted->GetSize(&width, &height);
    if (SUCCEEDED(result) && (width != size.width || height != size.height)) {
      Com<IWICBitmapScaler> scaler;
      result = factory->CreateBitmapScaler(scaler.put());
      if (SUCCEEDED(result)) {
        result = scaler->Initialize(converted.get(), size.width, size.height,
                                    WICBitmapInterpolationModeFant);
      }
      if (SUCCEEDED(result)) result = scaler->QueryInterface(IID_PPV_ARGS(scaled.put()));
    } else if (SUCCEEDED(result)) {
      scaled = std::move(converted);
    }
    std::vector<BYTE> pixels(size_t{size.width} * size.height * 4);
    if (SUCCEEDED(result)) {
      result = scaled->CopyPixels(nullptr, size.width * 4, static_cast<UINT>(pixels.size()),
                                  pixels.data());
    }
    if (FAILED(result)) return call.failed(result);
    if (alpha) {
      for (size_t i = 0; i < pixels.size(); i += 4) {
        const UINT a = pixels[i + 3];
        for (size_t c = 0; c < 3 && a != 0 && a != 255; ++c) {
          pixels[i + c] = static_cast<BYTE>(std::min<UINT>(255, (pixels[i + c] * 255 + a / 2) / a));
        }
      }
    }
    pixels = turned(pixels, &size, exif_orientation(call.format, call.bytes));
    // Without transparency, 24-bit pixels: what the JPEG encoder takes.
    UINT stride = size.width * 4;
    if (!alpha) {
      stride = (size.width * 3 + 3) / 4 * 4;
      std::vector<BYTE> packed(size_t{stride} * size.height);
      for (size_t y = 0; y < size.height; ++y) {
        for (size_t x = 0; x < size.width; ++x) {
          std::copy_n(&pixels[(y * size.width + x) * 4], 3, &packed[y * stride + x * 3]);
        }
      }
      pixels = std::move(packed);
    }
    Com<IWICBitmap> bitmap;
    result = factory->CreateBitmapFromMemory(
        size.width, size.height, alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR,
        stride, static_cast<UINT>(pixels.size()), pixels.data(), bitmap.put());
    if (SUCCEEDED(result)) {
      result = encode(bitmap.get(), alpha ? GUID_ContainerFormatPng : GUID_ContainerFormatJpeg,
                      &out->bytes);
    }
    if (FAILED(result)) return call.failed(result);
    out->size = size;
    out->format = alpha ? Format::kPng : Format::kJpeg;
    return true;
  }
};

}  // namespace

Codec& system_codec() {
  static WicCodec codec;
  return codec;
}

}  // namespace vx::imaging
