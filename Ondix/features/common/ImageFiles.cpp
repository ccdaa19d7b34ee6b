/*
 * Converts between BGRA pixel buffers and the bytes of image files, with wxImage as the step
 * between. Both directions register the image handlers first and silence the toolkit's log, so a
 * failure shows only as a false result. The output argument is written only after the conversion
 * has worked and otherwise keeps its old content.
 */
#include "features/common/ImageFiles.h"

#include <cstdlib>
#include <mutex>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

namespace {

// Handlers already registered elsewhere in the program are left alone; wxImage owns the ones added
// here.
void EnsureHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
    });
}

}  // namespace

bool EncodeImageFile(const platform::BgraImage& image, ImageFileType type, std::vector<std::uint8_t>& bytes) {
    // Rows must be packed without padding: a 2 x 2 image needs exactly 16 bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return false;
    EnsureHandlers();
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    // Allocated with malloc because wxImage releases such data with free.
    unsigned char* rgb = static_cast<unsigned char*>(std::malloc(count * 3));  // the picture takes it over
    if (!rgb) return false;
    const std::uint8_t* from = image.pixels.data();
    // Swaps BGR to RGB and skips the fourth byte, so transparency is not saved.
    for (std::size_t i = 0; i < count; ++i, from += 4) {
        rgb[3 * i] = from[2];
        rgb[3 * i + 1] = from[1];
        rgb[3 * i + 2] = from[0];
    }
    wxImage picture(image.width, image.height, rgb);
    if (type == ImageFileType::Jpeg) picture.SetOption(wxIMAGE_OPTION_QUALITY, 95);
    wxMemoryOutputStream stream;
    {
        wxLogNull quiet;
        if (!picture.SaveFile(stream, type == ImageFileType::Png ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_JPEG))
            return false;
    }
    const std::size_t size = stream.GetSize();
    if (size == 0) return false;
    std::vector<std::uint8_t> encoded(size);
    stream.CopyTo(encoded.data(), size);
    bytes = std::move(encoded);  // the encoder's bytes, and only those
    return true;
}

bool DecodeImageFile(const std::uint8_t* bytes, std::size_t size, platform::BgraImage& image) {
    if (!bytes || size == 0) return false;
    EnsureHandlers();
    wxMemoryInputStream stream(bytes, size);
    wxImage picture;
    {
        wxLogNull quiet;
        if (!picture.LoadFile(stream, wxBITMAP_TYPE_ANY) || !picture.IsOk()) return false;
    }
    if (picture.HasMask() && !picture.HasAlpha()) picture.InitAlpha();  // a palette's transparent colour
    const int width = picture.GetWidth(), height = picture.GetHeight();
    const unsigned char* rgb = picture.GetData();
    const unsigned char* alpha = picture.HasAlpha() ? picture.GetAlpha() : nullptr;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    std::uint8_t* to = image.pixels.data();
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i, to += 4) {
        to[0] = rgb[3 * i + 2];
        to[1] = rgb[3 * i + 1];
        to[2] = rgb[3 * i];
        // A picture without alpha comes out fully opaque.
        to[3] = alpha ? alpha[i] : 255;
    }
    return true;
}
