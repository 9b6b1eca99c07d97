// The in-memory bitmap and its JPEG encoding.
#include <gtest/gtest.h>

#include <turbojpeg.h>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/image/UIImage.h"

namespace {

TEST(JPEGImage, EncodesAtTheRequestedQuality) {
    std::vector<std::uint8_t> px(40 * 30 * 4);
    // The buffer holds 4 bytes per pixel (40 × 30 × 4 = 4800), and i * 37 wraps modulo 256, so
    // neighbouring bytes differ and quality visibly changes the encoded size.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 37);
    auto image = platform::UIImage::make(40, 30, px);
    ASSERT_TRUE(image);
    auto high = image->jpegData(0.92);
    auto low = image->jpegData(0.1);
    ASSERT_TRUE(high && low);
    EXPECT_GT(high->size(), low->size());
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, cs = 0;
    // Only the header is parsed, which is enough to check that the encoded width and height match
    // the source.
    ASSERT_EQ(tjDecompressHeader3(tj, high->data(), high->size(), &w, &h, &sub, &cs), 0);
    tjDestroy(tj);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    // Three bytes cannot fill a 2 × 2 image, which needs 16, so make refuses it.
    EXPECT_EQ(platform::UIImage::make(2, 2, {1, 2, 3}), nullptr);
    // A 0 × 0 image can be made, but it has no JPEG encoding.
    EXPECT_EQ(platform::UIImage::make(0, 0, {})->jpegData(0.9), std::nullopt);
}

}  // namespace
