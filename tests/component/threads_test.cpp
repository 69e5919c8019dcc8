// The component used from several threads at once, and its last release on a thread that did not
// start the library.

#include "platform/bstr.h"
#include "platform/task_memory.h"
#include "tests/component/installed_component.h"
#include "tests/support/test_home.h"
#include "toolbox/image/LCh_pixel_list.h"
#include "toolbox/image/image_LCh.h"
#include "toolbox/image/image_LCh_build.h"
#include "toolbox/library/library.h"

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace {

struct answers {
    HRESULT image = E_FAIL, lab = E_FAIL, tile = E_FAIL;
    std::vector<std::uint16_t> pixels; // R, G, B, A of each pixel
    std::array<float, 3> Lab{};
    std::array<std::uint16_t, 4> tile_RGB{}; // R, G, B, in gamut
};

// One round of the three methods; every value handed out is freed again.
answers ask(IUnknown* object, BSTR image_name) {
    answers a;
    IImageSupport* image = nullptr;
    ICoordinateTranslations* translations = nullptr;
    if (FAILED(object->QueryInterface(IID_IImageSupport, reinterpret_cast<void**>(&image))) ||
        FAILED(object->QueryInterface(IID_ICoordinateTranslations,
                                      reinterpret_cast<void**>(&translations))))
        return a;
    ULONG width = 0, height = 0;
    float percent = 0;
    std::uint16_t text[3] = {};
    char ok = 0;
    __RGBA_List* list = nullptr;
    a.image = image->GetImageData(0, image_name, 1, 1, 30, 28, 12, 0, 1, &width, &height, &percent,
                                  &text[0], &text[1], &text[2], &ok, &list);
    if (list) {
        for (ULONG i = 0; i < list->count; ++i)
            a.pixels.insert(a.pixels.end(), {list->RGBAs[i].R, list->RGBAs[i].G, list->RGBAs[i].B,
                                             list->RGBAs[i].A});
        CoTaskMemFree(list->RGBAs);
        CoTaskMemFree(list);
    }
    __XYZ_coordinate XYZ{41.24f, 21.26f, 1.93f};
    __Lab_coordinate* Lab = nullptr;
    a.lab = translations->XYZ_to_Lab(&XYZ, 1, 1, &Lab);
    if (Lab) {
        a.Lab = {Lab->L, Lab->A, Lab->B};
        CoTaskMemFree(Lab);
    }
    char in_gamut = 0;
    __RGB_coordinate* RGB = nullptr;
    a.tile = image->GetTileData(0, 1, 1, 20, 21, 22, 0, 0, &in_gamut, &text[0], &text[1], &text[2],
                                &ok, &RGB);
    if (RGB) {
        a.tile_RGB = {RGB->R, RGB->G, RGB->B, static_cast<std::uint16_t>(in_gamut)};
        CoTaskMemFree(RGB);
    }
    image->Release();
    translations->Release();
    return a;
}

class ComponentThreads : public InstalledComponent {};

TEST_F(ComponentThreads, FourThreadsAtOnceAndTheLastReleaseElsewhere) {
    // A 4 x 2 image of two objects, written with this process's own copy of the library.
    const std::string path = (quaspect_test::home() / "threads.lch").string();
    library__start();
    {
        LCh_image image = image_LCh__new_normalised();
        for (const std::uint16_t x : {0, 2}) {
            LCh_pixel_list list = LCh_pixel_list__create(2);
            for (const std::uint16_t y : {0, 1})
                image_LCh__main_add_LCh_colour_to_colour_map(list, 40.0f + 20 * x, 30, 1, 0, 0, 0,
                                                             x, y, 2);
            image_LCh__build_object(image, list, std::nullopt, 1, 1, 5, false, true);
        }
        ASSERT_TRUE(image_LCh__save(image, path, true));
    }
    library__stop();

    // The reference, asked on this thread, which starts the component's library.
    IUnknown* object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_QUASPECT_image_support, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IUnknown, reinterpret_cast<void**>(&object)),
              S_OK);
    bstr_holder name(bstr_from_utf8(path));
    const answers reference = ask(object, name.get());
    ASSERT_EQ(reference.image, S_OK);
    ASSERT_EQ(reference.lab, S_OK);
    ASSERT_EQ(reference.tile, S_OK);
    ASSERT_EQ(reference.pixels.size(), 4u * 2u * 4u);

    // Each worker owns one reference; this thread lets go of its own before they finish, so the
    // last release happens on the worker that waits for the others.
    constexpr int workers = 4, rounds = 12;
    for (int i = 0; i < workers; ++i)
        object->AddRef();
    object->Release();

    std::atomic<int> running{workers}, mismatches{0};
    HRESULT initialise_after_release = E_FAIL, create_after_release = E_FAIL;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            CoInitialize(nullptr);
            for (int r = 0; r < rounds; ++r) {
                const answers a = ask(object, name.get());
                if (a.image != S_OK || a.lab != S_OK || a.tile != S_OK ||
                    a.pixels != reference.pixels || a.Lab != reference.Lab ||
                    a.tile_RGB != reference.tile_RGB)
                    ++mismatches;
            }
            if (w == workers - 1) {
                while (running.load() > 1)
                    std::this_thread::yield();
                // The last release shuts the library down on this thread.
                EXPECT_EQ(object->Release(), 0u);
                // This thread's own initialisation is still in force: it may create objects.
                initialise_after_release = CoInitialize(nullptr);
                CoUninitialize();
                IUnknown* again = nullptr;
                create_after_release =
                    CoCreateInstance(CLSID_QUASPECT_image_support, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IUnknown, reinterpret_cast<void**>(&again));
                if (again)
                    again->Release();
            } else {
                object->Release();
                --running;
            }
            CoUninitialize();
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(initialise_after_release, S_FALSE);
    EXPECT_EQ(create_after_release, S_OK);
}

} // namespace
