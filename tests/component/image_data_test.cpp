#include "platform/bstr.h"
#include "platform/task_memory.h"
#include "tests/component/installed_component.h"
#include "tests/support/test_home.h"
#include "toolbox/image/LCh_pixel_list.h"
#include "toolbox/image/image_LCh.h"
#include "toolbox/image/image_LCh_build.h"
#include "toolbox/library/library.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

struct image_data {
    HRESULT result = E_FAIL;
    ULONG width = 7, height = 7;
    float percent = 7;
    std::uint16_t text[3] = {7, 7, 7};
    char ok = 7;
    std::vector<__RGBA_coordinate> pixels;
    bool list_returned = false;
};

struct run {
    float L, C, h;
    std::uint16_t x, y, count;
};

// The tests build their images with this process's own copy of the colour library; the
// component uses its own copy to read them.
class ImageData : public InstalledComponent {
protected:
    void SetUp() override {
        InstalledComponent::SetUp();
        library__start();
    }
    void TearDown() override {
        library__stop();
        InstalledComponent::TearDown();
    }

    // Writes an image of the given objects (each a list of runs, built in order) and answers its
    // path.
    std::string write_image(const std::vector<std::vector<run>>& objects,
                            const std::vector<bool>& displayed,
                            const std::string& file = "test.lch") {
        LCh_image image = image_LCh__new_normalised();
        std::vector<std::uint16_t> ids;
        for (const auto& runs : objects) {
            LCh_pixel_list list = LCh_pixel_list__create(static_cast<std::uint32_t>(runs.size()));
            for (const run& r : runs)
                image_LCh__main_add_LCh_colour_to_colour_map(list, r.L, r.C, r.h, 0, 0, 0, r.x, r.y,
                                                             r.count);
            ids.push_back(image_LCh__build_object(image, list, std::nullopt, 1, 1, 5, false, true));
        }
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (!displayed[i])
                image_LCh__hide_object(image, ids[i]);
        const std::string path = (quaspect_test::home() / file).string();
        EXPECT_TRUE(image_LCh__save(image, path, true));
        return path;
    }

    // Through the fixture's object, or through `support` when given.
    image_data render(const std::string& path, __XYZ_coordinate target, bool mark,
                      IImageSupport* support = nullptr) {
        if (!support)
            support = get<IImageSupport>(IID_IImageSupport);
        image_data d;
        if (!support)
            return d;
        bstr_holder name(bstr_from_utf8(path));
        __RGBA_List* list = nullptr;
        d.result = support->GetImageData(0, name.get(), 1, 1, target.X, target.Y, target.Z, 0, mark,
                                         &d.width, &d.height, &d.percent, &d.text[0], &d.text[1],
                                         &d.text[2], &d.ok, &list);
        if (list) {
            d.list_returned = true;
            d.pixels.assign(list->RGBAs, list->RGBAs + list->count);
            CoTaskMemFree(list->RGBAs);
            CoTaskMemFree(list);
        }
        return d;
    }
};

TEST_F(ImageData, ASmallImageComesBackRowByRowWithItsSize) {
    // Two objects side by side in a 3 x 2 image: a dark left column, a light rest.
    const std::string path = write_image(
        {{{30, 10, 1, 0, 0, 1}, {30, 10, 1, 0, 1, 1}}, {{80, 5, 2, 1, 0, 2}, {80, 5, 2, 1, 1, 2}}},
        {true, true});
    const image_data d = render(path, {20, 21, 22}, false);
    ASSERT_EQ(d.result, S_OK);
    EXPECT_EQ(d.ok, 1);
    EXPECT_EQ(d.width, 3u);
    EXPECT_EQ(d.height, 2u);
    ASSERT_EQ(d.pixels.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.pixels[i].A, 255);
        EXPECT_EQ(d.pixels[i].in_gamut, 1);
    }
    // Row order: the left column of each row differs from the two pixels beside it, and both
    // rows are alike.
    for (std::size_t row = 0; row < 2; ++row) {
        const auto* p = &d.pixels[row * 3];
        EXPECT_NE(p[0].G, p[1].G);
        EXPECT_EQ(p[1].G, p[2].G);
        EXPECT_EQ(p[0].G, d.pixels[0].G);
    }
    EXPECT_FLOAT_EQ(d.percent, 100.0f);
    // A mid-dark grey target: white caption.
    EXPECT_EQ(d.text[0], 255);
}

bool same_answer(const image_data& a, const image_data& b) {
    return a.result == b.result && a.ok == b.ok && a.width == b.width && a.height == b.height &&
           a.percent == b.percent && std::equal(a.text, a.text + 3, b.text) &&
           a.pixels.size() == b.pixels.size() &&
           std::equal(a.pixels.begin(), a.pixels.end(), b.pixels.begin(),
                      [](const __RGBA_coordinate& p, const __RGBA_coordinate& q) {
                          return p.R == q.R && p.G == q.G && p.B == q.B && p.A == q.A &&
                                 p.in_gamut == q.in_gamut;
                      });
}

// An object keeps what it read of a file for its next calls. A repeat after another colour, and
// the file rewritten in place with the same size right after a call (too soon for its time
// stamps to tell), answer what a new object reading the file answers; a removed file is no
// image again.
TEST_F(ImageData, RepeatedCallsAnswerWhatTheFileHoldsNow) {
    const auto runs = [](float L) {
        return std::vector<std::vector<run>>{{{L, 20, 1, 0, 0, 3}, {L + 2, 22, 1, 0, 1, 3}},
                                             {{L + 20, 10, 2, 3, 0, 1}}};
    };
    const std::string path = write_image(runs(40), {true, true});
    const std::string other = write_image(runs(55), {true, true}, "other.lch");
    ASSERT_EQ(std::filesystem::file_size(path), std::filesystem::file_size(other));
    auto fresh_render = [&](__XYZ_coordinate target) {
        IImageSupport* fresh = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_QUASPECT_image_support, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IImageSupport, reinterpret_cast<void**>(&fresh)),
                  S_OK);
        image_data d = fresh ? render(path, target, false, fresh) : image_data{};
        if (fresh)
            fresh->Release();
        return d;
    };

    const image_data first = render(path, {30, 25, 12}, false);
    ASSERT_EQ(first.result, S_OK);
    ASSERT_EQ(first.ok, 1);
    const image_data between = render(path, {20, 30, 40}, true);
    EXPECT_FALSE(same_answer(between, first));
    EXPECT_TRUE(same_answer(render(path, {30, 25, 12}, false), first));
    EXPECT_TRUE(same_answer(render(path, {20, 30, 40}, true), between));
    EXPECT_TRUE(same_answer(fresh_render({30, 25, 12}), first));

    {
        std::ifstream in(other, std::ios::binary);
        std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out << in.rdbuf();
    }
    const image_data rewritten = render(path, {30, 25, 12}, false);
    EXPECT_FALSE(same_answer(rewritten, first));
    EXPECT_TRUE(same_answer(rewritten, fresh_render({30, 25, 12})));

    std::filesystem::remove(path);
    const image_data removed = render(path, {30, 25, 12}, false);
    EXPECT_EQ(removed.result, S_OK);
    EXPECT_EQ(removed.ok, 0);
    EXPECT_FALSE(removed.list_returned);
}

TEST_F(ImageData, HiddenObjectsAreTransparent) {
    const std::string path = write_image({{{50, 20, 1, 0, 0, 2}, {50, 20, 1, 0, 1, 2}}}, {false});
    const image_data d = render(path, {40, 42, 45}, false);
    ASSERT_EQ(d.result, S_OK);
    EXPECT_EQ(d.ok, 1);
    ASSERT_EQ(d.pixels.size(), 4u);
    for (const auto& p : d.pixels)
        EXPECT_EQ(p.A, 0);
    // A light target: black caption.
    EXPECT_EQ(d.text[0], 0);
}

TEST_F(ImageData, MarkingShowsOutOfGamutPixelsInBlackAndCountsThem) {
    // The principal object (built first, so last in the list) is recoloured to a neutral; the
    // other object holds one colour no sRGB display shows on three of its four pixels.
    const std::string path = write_image(
        {{{50, 0, 0, 0, 0, 4}}, {{60, 120, 2.5f, 0, 1, 3}, {60, 5, 2.5f, 3, 1, 1}}}, {true, true});
    const image_data marked = render(path, {19, 20, 21.8f}, true);
    ASSERT_EQ(marked.result, S_OK);
    ASSERT_EQ(marked.pixels.size(), 8u);
    for (int i = 4; i < 7; ++i) {
        SCOPED_TRACE(i);
        const auto& p = marked.pixels[static_cast<std::size_t>(i)];
        EXPECT_EQ(p.R + p.G + p.B, 0);
        EXPECT_EQ(p.A, 255);
        EXPECT_EQ(p.in_gamut, 1);
    }
    EXPECT_GT(marked.pixels[7].G, 0);
    // Five of the eight pixels are in gamut.
    EXPECT_NEAR(marked.percent, 62.5f, 0.01f);

    const image_data clipped = render(path, {19, 20, 21.8f}, false);
    EXPECT_GT(clipped.pixels[4].G, 0);
    EXPECT_NEAR(clipped.percent, 62.5f, 0.01f);
}

TEST_F(ImageData, AFileThatIsNoImageGivesOkFalseAndNoList) {
    quaspect_test::write_file(quaspect_test::home() / "not_an_image.lch", "plain text");
    for (const std::string& path : {(quaspect_test::home() / "missing.lch").string(),
                                    (quaspect_test::home() / "not_an_image.lch").string()}) {
        SCOPED_TRACE(path);
        const image_data d = render(path, {20, 21, 22}, false);
        EXPECT_EQ(d.result, S_OK);
        EXPECT_EQ(d.ok, 0);
        EXPECT_FALSE(d.list_returned);
        EXPECT_EQ(d.width + d.height, 0u);
        EXPECT_EQ(d.percent, 0.0f);
    }
}

// Past the validity test every failure is an exception for the caller, with the error
// information of IImageSupport: an image whose objects are all empty, a header announcing
// 65495 x 65532 pixels (43 GB of records) over a few bytes, a header of no width, a file cut
// short. Nothing is allocated for the impossible sizes.
TEST_F(ImageData, FailuresAfterTheValidityTestAreExceptions) {
    const std::string path = write_image({{{40, 20, 1, 0, 0, 3}, {60, 20, 1, 0, 1, 3}}}, {true});
    const std::string image = quaspect_test::read_file(path);
    // The version-7 header of an image without a name: the width at byte 18, the height at 20.
    auto with_size = [&](std::uint16_t width, std::uint16_t height) {
        std::string bytes = image;
        const unsigned char size[4] = {
            static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width),
            static_cast<unsigned char>(height >> 8), static_cast<unsigned char>(height)};
        bytes.replace(18, 4, reinterpret_cast<const char*>(size), 4);
        return bytes;
    };
    ASSERT_EQ(with_size(3, 2), image);
    std::string no_objects = image.substr(0, 30);
    no_objects[14] = no_objects[15] = 0; // object count 0
    const struct {
        const char* what;
        std::string bytes;
    } rows[] = {
        {"no object", no_objects},
        {"65495 x 65532 pixels", with_size(65495, 65532)},
        {"no width", with_size(0, 2)},
        {"cut short", image.substr(0, image.size() / 2)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const auto damaged = quaspect_test::home() / "damaged.lch";
        quaspect_test::write_file(damaged, r.bytes);
        const image_data d = render(damaged.string(), {20, 21, 22}, false);
        EXPECT_EQ(d.result, DISP_E_EXCEPTION);
        EXPECT_EQ(d.ok, 0);
        EXPECT_FALSE(d.list_returned);
        IErrorInfo* info = nullptr;
        ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
        ASSERT_NE(info, nullptr);
        GUID guid{};
        info->GetGUID(&guid);
        EXPECT_EQ(guid, IID_IImageSupport);
        info->Release();
    }
    // The undamaged image still renders.
    EXPECT_EQ(render(path, {20, 21, 22}, false).ok, 1);
}

} // namespace
