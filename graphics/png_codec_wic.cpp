// PNG pixels through the Windows imaging codecs (WIC), which Windows and Wine both carry:
// no MinGW build of libpng is available for the Windows build.
#include "graphics/png_codec.h"

#include "platform/win32/windows_api.h"

#include <objbase.h>
#include <wincodec.h>

#include <cstring>

namespace tandem::png {
namespace {

// COM for the calling thread as long as one lives; a host that set up its thread in another
// mode already has COM running, which serves as well.
class ComScope {
public:
    // Balanced by the destructor on the same thread, since COM is initialised and released per
    // thread.
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        // Success includes S_FALSE, the answer when this thread already had COM in the same mode;
        // that call counts too and needs its own CoUninitialize. A failed call took no count, so
        // releasing one would end COM under the host.
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT result_;
};

// Owns one COM reference and releases it when it goes out of scope. Copying is barred because two
// owners would release the same reference twice.
template <typename T> class Com {
public:
    Com() = default;
    ~Com() {
        if (p_) p_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    // For calls that return an interface through a pointer argument. It does not release a pointer
    // already held, so use it on an empty holder.
    T** Out() { return &p_; }
    T* operator->() const { return p_; }
    T* Get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

bool MakeFactory(Com<IWICImagingFactory>& factory) {
    return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWICImagingFactory,
                                      reinterpret_cast<void**>(factory.Out())));
}

} // namespace

bool DecodePixels(const std::uint8_t* data, std::size_t size, const Header& header, bool rgba,
                  std::uint8_t* rows, std::ptrdiff_t stride) {
    // The stream takes its size as a DWORD and CopyPixels takes an unsigned stride, so larger data
    // and bottom-up rows are refused here.
    if (size > 0xFFFFFFFFu || stride <= 0) return false;
    // Declared before the interface holders, so it is destroyed after them: they must release
    // while COM still runs.
    ComScope com;
    Com<IWICImagingFactory> factory;
    Com<IWICStream> stream;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    Com<IWICFormatConverter> converter;
    // The chain stops at the first failure, so no later call runs on an empty pointer. The stream
    // reads the caller's memory in place, which must therefore last until the decoder is done.
    if (!MakeFactory(factory) || FAILED(factory->CreateStream(stream.Out())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(data), DWORD(size))) ||
        FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr,
                                                WICDecodeMetadataCacheOnDemand, decoder.Out())) ||
        FAILED(decoder->GetFrame(0, frame.Out())))
        return false;
    UINT w = 0, h = 0;
    // CopyPixels below writes as many rows as the frame has, so a frame that disagrees with the
    // header is refused before anything reaches the caller's buffer.
    if (FAILED(frame->GetSize(&w, &h)) || w != header.width || h != header.height) return false;
    // Straight alpha in, as the file has it; the bitmap code premultiplies itself.
    if (FAILED(factory->CreateFormatConverter(converter.Out())) ||
        FAILED(converter->Initialize(
            frame.Get(), rgba ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR,
            WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeCustom)))
        return false;
    // Multiplied in 64 bits, because the buffer size is passed on as a 32-bit UINT and would
    // otherwise wrap.
    const std::uint64_t total = std::uint64_t(stride) * h;
    if (total > 0xFFFFFFFFu) return false;
    return SUCCEEDED(converter->CopyPixels(nullptr, UINT(stride), UINT(total), rows));
}

// Builds the whole file in a memory stream and copies it to out as the last step; a false return
// leaves out as it was.
bool Encode(std::int32_t width, std::int32_t height, bool alpha, std::uint32_t pixelsPerMetre,
            const std::function<void(std::int32_t y, std::uint8_t* bgr)>& row,
            std::vector<std::uint8_t>& out) {
    if (width <= 0 || height <= 0) return false;
    ComScope com;
    Com<IWICImagingFactory> factory;
    Com<IStream> memory;
    Com<IWICBitmapEncoder> encoder;
    Com<IWICBitmapFrameEncode> frame;
    Com<IPropertyBag2> options;
    // TRUE ties the memory block to the stream, which frees it on its last release, so the bytes
    // must be copied out while the stream lives.
    if (!MakeFactory(factory) || FAILED(CreateStreamOnHGlobal(nullptr, TRUE, memory.Out())) ||
        FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out())) ||
        FAILED(encoder->Initialize(memory.Get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(frame.Out(), options.Out())) ||
        FAILED(frame->Initialize(options.Get())) ||
        FAILED(frame->SetSize(UINT(width), UINT(height))))
        return false;
    // The codec writes the physical size chunk from dots per inch.
    const double dpi = pixelsPerMetre * 0.0254;
    // For example, 3780 pixels per metre become 96.012 dots per inch.
    frame->SetResolution(dpi, dpi);
    WICPixelFormatGUID format = alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
    // SetPixelFormat may replace the format with the nearest one the encoder supports. The rows
    // are laid out for the requested format, so a substitute counts as failure.
    if (FAILED(frame->SetPixelFormat(&format)) ||
        !IsEqualGUID(format, alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR))
        return false;
    const std::size_t rowBytes = std::size_t(width) * (alpha ? 4 : 3);
    std::vector<std::uint8_t> line(rowBytes);
    // Rows are asked for from y = 0 upwards, through one reused buffer that still holds the
    // previous row when the callback gets it.
    for (std::int32_t y = 0; y < height; ++y) {
        row(y, line.data());
        if (FAILED(frame->WritePixels(1, UINT(rowBytes), UINT(rowBytes), line.data())))
            return false;
    }
    // The frame has to be committed before its encoder; the stream holds a finished PNG only after
    // both.
    if (FAILED(frame->Commit()) || FAILED(encoder->Commit())) return false;
    HGLOBAL global = nullptr;
    if (FAILED(GetHGlobalFromStream(memory.Get(), &global))) return false;
    // The length comes from the stream, because its memory block can be larger than what was
    // written.
    STATSTG stat{};
    if (FAILED(memory->Stat(&stat, STATFLAG_NONAME))) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(global));
    if (!bytes) return false;
    out.assign(bytes, bytes + std::size_t(stat.cbSize.QuadPart));
    GlobalUnlock(global);
    return true;
}

} // namespace tandem::png
