// Saved screen images: sizes, the round trip at every depth, clipping, and refusal of
// buffers that are too short or not images at all.
#include <vector>

#include "gfx_fixture.h"

namespace {

using gfx_test::GfxTest;
using pc::AdapterKind;

// Saves screen rectangles with gfx_get_image and draws them again with gfx_put_image, then judges
// the result by reading pixels back and by the last "image" trace event. A test first starts an
// adapter in a mode, because the mode's depth decides how many bytes a row takes. gfx_image_size
// then gives the length to allocate for the same corners, get fills the buffer and put reads it.
// Clearing the screen between get and put makes sure that what is lit afterwards came from the
// buffer. The cases with damaged, short or foreign buffers expect an unchanged screen.
class GfxImages : public GfxTest {
  protected:
    // A picture of distinct colours over the whole page.
    void paint() {
        const auto& m = video().mode();
        auto pixels = video().pixels(video().active_page());
        // Taking the sum modulo the colour count keeps each value valid at the mode's depth: pixel
        // (1, 1) gives 10, which is stored as 10 in 16 colours, 2 in 4 colours and 0 in 2 colours.
        for (int y = 0; y < m.height_px; ++y)
            for (int x = 0; x < m.width_px; ++x)
                pixels[static_cast<std::size_t>(y * m.width_px + x)] =
                    static_cast<std::uint8_t>((x * 7 + y * 3) % m.colours);
    }
    // Returns a vector, not the view that pixels() gives: a view would follow the later clear and
    // put, and the comparison would then test the page against itself.
    std::vector<std::uint8_t> page_copy() {
        const auto p = video().pixels(video().active_page());
        return {p.begin(), p.end()};
    }
};

TEST_F(GfxImages, RoundTripAtEveryDepth) {
    // The rows cover 1, 2, 4 and 8 bits per pixel. Two of them depend on the adapter as well as
    // the mode: mode 15 on the EGA and mode 16 on the 64 KB EGA both have 4 colours, so 2 bits.
    const std::pair<AdapterKind, int> table[] = {
        {AdapterKind::vga, 6},    {AdapterKind::vga, 4},  {AdapterKind::ega, 15},
        {AdapterKind::vga, 18},   {AdapterKind::vga, 19}, {AdapterKind::hercules, 8},
        {AdapterKind::ega64, 16},
    };
    for (const auto& [kind, mode] : table) {
        SCOPED_TRACE(mode);
        start_in(kind, mode);
        paint();
        const auto painted = page_copy();
        const auto& m = video().mode();
        // Both corners belong to the rectangle, so the last column and row are the width and
        // height less one.
        const std::int32_t size = gfx_image_size(0, 0, static_cast<std::int16_t>(m.width_px - 1),
                                                 static_cast<std::int16_t>(m.height_px - 1));
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
        gfx_get_image(0, 0, static_cast<std::int16_t>(m.width_px - 1),
                      static_cast<std::int16_t>(m.height_px - 1), buffer);
        gfx_clear_screen(0);
        ASSERT_EQ(lit_pixels(), 0);
        gfx_put_image(0, 0, buffer, GFX_PSET);
        EXPECT_EQ(page_copy(), painted);
    }
}

TEST_F(GfxImages, SizeIsAHeaderAndRowsAtTheModesDepth) {
    start_in(AdapterKind::vga, 18);
    const std::int32_t whole = gfx_image_size(0, 0, 639, 479);
    EXPECT_GT(whole, 65536);  // a whole 16-colour VGA screen needs more than 64 KB
    EXPECT_GE(whole, 640 * 480 / 2);
    EXPECT_LT(whole, 640 * 480 / 2 + 64);
    // The header length is measured, not assumed: whatever exceeds the 153600 bytes of pixels. The
    // later sizes are built on it, so they also show that the header is equally long in the other
    // modes.
    const std::int32_t header = whole - 640 * 480 / 2;
    // The same corners in the opposite order must give the same size.
    EXPECT_EQ(gfx_image_size(639, 479, 0, 0), whole);
    EXPECT_EQ(gfx_image_size(0, 0, 0, 0), header + 1);      // one pixel: one byte
    EXPECT_EQ(gfx_image_size(0, 0, 2, 1), header + 2 * 2);  // 3 pixels of 4 bits: 2 bytes a row
    ASSERT_NE(gfx_set_video_mode(17), 0);
    // Mode 17 has 2 colours, so a pixel is one bit: 9 pixels overflow the first byte of the row
    // and need a second.
    EXPECT_EQ(gfx_image_size(0, 0, 8, 0), header + 2);
    ASSERT_NE(gfx_set_video_mode(19), 0);
    EXPECT_EQ(gfx_image_size(0, 0, 319, 199), header + 320 * 200);
    // The largest rectangle the coordinates allow does not wrap round.
    EXPECT_GT(gfx_image_size(-32768, -32768, 32767, 32767), 0);
    // A text mode has no pixels to save, so the size is 0 and not a bare header.
    ASSERT_NE(gfx_set_video_mode(3), 0);
    EXPECT_EQ(gfx_image_size(0, 0, 10, 10), 0);
}

TEST_F(GfxImages, PutAtAnotherPlaceAndOverTheEdges) {
    start_in(AdapterKind::vga, 18);  // one page: nothing lies beyond it
    gfx_set_colour(6);
    gfx_rectangle(GFX_FILL_INTERIOR, 0, 0, 3, 1);  // 4 x 2
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(gfx_image_size(0, 0, 3, 1)));
    gfx_get_image(0, 0, 3, 1, buffer);
    gfx_put_image(100, 50, buffer, GFX_PSET);
    EXPECT_EQ(pixel(100, 50), 6);
    EXPECT_EQ(pixel(103, 51), 6);
    EXPECT_EQ(pixel(104, 51), 0);
    // The 8 pixels of the original rectangle are still in the corner, and the copy adds 8 more.
    EXPECT_EQ(lit_pixels(), 16);
    EXPECT_EQ(
        last_trace("image"),
        "{\"ev\":\"image\",\"op\":\"put\",\"x1\":100,\"y1\":50,\"x2\":103,\"y2\":51,\"ok\":true}");

    gfx_put_image(638, 479, buffer, GFX_PSET);  // 2 x 1 of it shows
    EXPECT_EQ(pixel(638, 479), 6);
    EXPECT_EQ(pixel(639, 479), 6);
    EXPECT_EQ(lit_pixels(), 18);
    // Only image columns 2 and 3 of row 1 reach the screen, at (0, 0) and (1, 0). Both are lit
    // already, so the count stays at 18.
    gfx_put_image(-2, -1, buffer, GFX_PSET);  // its bottom right 2 x 1 over what is there
    EXPECT_EQ(lit_pixels(), 18);
    // With these origins the far edges pass the 16-bit range, for example 32767 + 3 = 32770. A sum
    // that wrapped round could bring part of the image back onto the screen.
    gfx_put_image(-32768, 32767, buffer, GFX_PSET);
    gfx_put_image(32767, -32768, buffer, GFX_PSET);
    EXPECT_EQ(lit_pixels(), 18);
}

TEST_F(GfxImages, ReplacingWritesZerosToo) {
    start_in(AdapterKind::vga, 18);
    std::vector<std::uint8_t> blank(static_cast<std::size_t>(gfx_image_size(0, 0, 9, 9)));
    // Taken while the screen is still empty, so the image is 10 x 10 pixels of colour 0.
    gfx_get_image(0, 0, 9, 9, blank);
    gfx_rectangle(GFX_FILL_INTERIOR, 0, 0, 19, 19);
    gfx_put_image(5, 5, blank, GFX_PSET);
    // The 20 x 20 square loses the 100 pixels under the image: GFX_PSET copies colour 0 like any
    // other and does not treat it as transparent.
    EXPECT_EQ(lit_pixels(), 400 - 100);
    EXPECT_EQ(pixel(5, 5), 0);
    EXPECT_NE(pixel(4, 5), 0);
}

TEST_F(GfxImages, PartlyOffScreenGetSavesZerosThere) {
    start_in(AdapterKind::vga, 13);
    gfx_rectangle(GFX_FILL_INTERIOR, 0, 0, 319, 199);
    // Columns -2 to 1 make an image 4 pixels wide, of which the first two lie left of the screen.
    // They keep their place in the image, so the screen's column 0 becomes image column 2 and
    // reappears at x = 12.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(gfx_image_size(-2, 0, 1, 0)));
    gfx_get_image(-2, 0, 1, 0, buffer);
    gfx_clear_screen(0);
    gfx_put_image(10, 10, buffer, GFX_PSET);
    EXPECT_EQ(pixel(10, 10), 0);
    EXPECT_EQ(pixel(11, 10), 0);
    EXPECT_EQ(pixel(12, 10), 15);
    EXPECT_EQ(pixel(13, 10), 15);
}

TEST_F(GfxImages, ShortBufferIsRefusedAndLeftAlone) {
    start_in(AdapterKind::vga, 18);
    paint();
    const std::int32_t size = gfx_image_size(0, 0, 639, 479);
    // One byte too few, and filled with a marker value, so that even a partial write before the
    // refusal would be noticed.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size - 1), 0xEE);
    gfx_get_image(0, 0, 639, 479, buffer);
    for (std::uint8_t b : buffer) ASSERT_EQ(b, 0xEE);
    EXPECT_NE(last_trace("image").find("\"ok\":false"), std::string::npos);
    // Even a single pixel does not fit in an empty span. Nothing is checked afterwards; the call
    // only has to return.
    gfx_get_image(0, 0, 0, 0, std::span<std::uint8_t>{});
}

TEST_F(GfxImages, BadBuffersArePutNowhere) {
    start_in(AdapterKind::vga, 18);
    gfx_rectangle(GFX_FILL_INTERIOR, 0, 0, 15, 15);
    std::vector<std::uint8_t> good(static_cast<std::size_t>(gfx_image_size(0, 0, 15, 15)));
    gfx_get_image(0, 0, 15, 15, good);
    gfx_clear_screen(0);

    std::vector<std::vector<std::uint8_t>> bad;
    bad.emplace_back();                                // empty
    bad.emplace_back(good.begin(), good.begin() + 5);  // shorter than a header
    bad.emplace_back(good.begin(), good.end() - 1);    // one byte short
    bad.push_back(good);
    // Flipping every bit changes the first byte whatever value it held.
    bad.back()[0] ^= 0xFF;  // not an image
    bad.push_back(good);
    bad.back()[4] = 0xFF;  // wider than the bytes that follow
    bad.back()[5] = 0xFF;
    bad.push_back(good);
    bad.back()[8] = 0x00;  // no rows at all
    bad.push_back(good);
    for (std::size_t i = 4; i < 12; ++i) bad.back()[i] = 0xFF;  // huge sizes
    bad.push_back(std::vector<std::uint8_t>(100, 0xFF));
    for (const auto& buffer : bad) {
        gfx_put_image(0, 0, buffer, GFX_PSET);
        EXPECT_EQ(lit_pixels(), 0);
        // The event is looked at after each put, so a refusal has to be reported as well as leave
        // the screen dark.
        EXPECT_NE(last_trace("image").find("\"ok\":false"), std::string::npos);
    }
    // The good one, with an action the library does not have.
    gfx_put_image(0, 0, good, 7);
    EXPECT_EQ(lit_pixels(), 0);
    // The untouched buffer still draws its 16 x 16 pixels, which shows that the refusals above
    // were due to the changes and to the unknown action, not to a bad original.
    gfx_put_image(0, 0, good, GFX_PSET);
    EXPECT_EQ(lit_pixels(), 256);
}

TEST_F(GfxImages, ImageOfAnotherDepthIsRefused) {
    start_in(AdapterKind::vga, 19);
    gfx_rectangle(GFX_FILL_INTERIOR, 0, 0, 7, 7);
    std::vector<std::uint8_t> deep(static_cast<std::size_t>(gfx_image_size(0, 0, 7, 7)));
    gfx_get_image(0, 0, 7, 7, deep);
    ASSERT_NE(gfx_set_video_mode(18), 0);
    // The image holds 8 bits per pixel and mode 18 uses 4, so its rows cannot be read at the
    // present depth and nothing may be drawn.
    gfx_put_image(0, 0, deep, GFX_PSET);
    EXPECT_EQ(lit_pixels(), 0);
}

TEST_F(GfxImages, GetIsTraced) {
    start_in(AdapterKind::vga, 18);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(gfx_image_size(0, 0, 639, 479)));
    gfx_get_image(0, 0, 639, 479, buffer);
    EXPECT_EQ(
        last_trace("image"),
        "{\"ev\":\"image\",\"op\":\"get\",\"x1\":0,\"y1\":0,\"x2\":639,\"y2\":479,\"ok\":true}");
}

}  // namespace
