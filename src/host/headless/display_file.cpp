// PNG and text dumps of the display.
#include "host/headless/display_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "pc/expected.h"
#include "pc/printable.h"

namespace headless {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

pc::Failure open_fault(const std::string& path) {
    return {"cannot write " + pc::printable_path(path) + ": " +
            (errno != 0 ? std::strerror(errno) : "a write failed")};
}

// Closes the file and tells whether everything written reached it.
pc::Expected<void> close_file(File out, const std::string& path) {
    const bool failed = std::ferror(out.get()) != 0;
    if (std::fclose(out.release()) != 0 || failed) return open_fault(path);
    return {};
}

// libpng's errors end the encoding quietly (the caller names the fault); warnings are dropped.
[[noreturn]] void png_fault(png_structp png, png_const_charp /*message*/) {
    png_longjmp(png, 1);
}
void png_warning_dropped(png_structp /*png*/, png_const_charp /*message*/) {}

// The libpng part, kept free of C++ objects with destructors: libpng reports its errors
// by longjmp.
bool encode_png(std::FILE* out, const pc::Frame& frame, std::vector<png_bytep>& rows) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fault, png_warning_dropped);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width_px),
                 static_cast<png_uint_32>(frame.height_px), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

pc::Expected<void> write_png(const pc::Frame& frame, const std::string& path) {
    if (frame.width_px <= 0 || frame.height_px <= 0)
        return pc::Failure{"cannot write " + pc::printable_path(path) +
                           ": the display has no pixels"};
    const auto width = static_cast<std::size_t>(frame.width_px);
    const auto height = static_cast<std::size_t>(frame.height_px);
    std::vector<png_byte> rgb(width * height * 3);
    for (std::size_t i = 0; i < width * height && i < frame.rgb.size(); ++i) {
        const std::uint32_t c = frame.rgb[i];
        rgb[i * 3 + 0] = static_cast<png_byte>(c >> 16);
        rgb[i * 3 + 1] = static_cast<png_byte>(c >> 8);
        rgb[i * 3 + 2] = static_cast<png_byte>(c);
    }
    std::vector<png_bytep> rows(height);
    for (std::size_t y = 0; y < height; ++y) rows[y] = rgb.data() + y * width * 3;

    File out(std::fopen(path.c_str(), "wb"));
    if (!out) return open_fault(path);
    errno = 0;
    if (!encode_png(out.get(), frame, rows)) {
        if (std::ferror(out.get()) != 0) return open_fault(path);
        return pc::Failure{"cannot write " + pc::printable_path(path) + ": PNG encoding failed"};
    }
    return close_file(std::move(out), path);
}

pc::Expected<void> write_display(const pc::VideoAdapter& video, const DisplayFile& file) {
    if (file.format == DisplayFormat::png) return write_png(pc::render(video), file.path);
    const std::string text = pc::text_dump(video);
    File out(std::fopen(file.path.c_str(), "wb"));
    if (!out) return open_fault(file.path);
    if (std::fwrite(text.data(), 1, text.size(), out.get()) != text.size())
        return open_fault(file.path);
    return close_file(std::move(out), file.path);
}

}  // namespace headless
