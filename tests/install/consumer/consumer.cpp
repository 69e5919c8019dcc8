// An application outside the project, built against an installation: it creates the
// image-support component through the registry and renders the sample image with GetImageData.
// Usage: consumer IMAGE.lch; prints "WIDTH HEIGHT PIXELS" and exits 0 when the image came back.

#include "component/image_support_interfaces.h"
#include "platform/bstr.h"
#include "platform/com_runtime.h"
#include "platform/task_memory.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer IMAGE.lch\n");
        return 2;
    }
    CoInitialize(nullptr);
    IImageSupport* image = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_QUASPECT_image_support, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IImageSupport, reinterpret_cast<void**>(&image));
    if (FAILED(hr)) {
        std::fprintf(stderr, "consumer: CoCreateInstance failed (0x%08X)\n",
                     static_cast<unsigned>(hr));
        return 1;
    }
    const std::u16string name(argv[1], argv[1] + std::char_traits<char>::length(argv[1]));
    BSTR file = SysAllocString(name.c_str());
    ULONG width = 0, height = 0;
    float in_gamut = 0;
    std::uint16_t text[3] = {};
    char ok = 0;
    __RGBA_List* list = nullptr;
    // A deep teal under D65 and the 2 degree observer, for the monitor.
    hr = image->GetImageData(0, file, 1, 1, 10, 12, 20, 0, 0, &width, &height, &in_gamut, &text[0],
                             &text[1], &text[2], &ok, &list);
    SysFreeString(file);
    int status = 1;
    if (SUCCEEDED(hr) && ok && list && list->count == width * height && width > 0) {
        std::printf("%lu %lu %lu\n", static_cast<unsigned long>(width),
                    static_cast<unsigned long>(height), static_cast<unsigned long>(list->count));
        status = 0;
    } else {
        std::fprintf(stderr, "consumer: GetImageData failed (0x%08X, ok %d)\n",
                     static_cast<unsigned>(hr), ok);
    }
    if (list) {
        CoTaskMemFree(list->RGBAs);
        CoTaskMemFree(list);
    }
    image->Release();
    CoUninitialize();
    return status;
}
