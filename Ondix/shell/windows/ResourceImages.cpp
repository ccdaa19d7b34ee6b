#include "shell/windows/ResourceImages.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "EmbeddedResources.h"

void InstallImageHandlers() {
    // The toolkit logs every handler it already has: look before installing.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG) || !wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxInitAllImageHandlers();
}

namespace {

wxImage DecodePng(const EmbeddedResource& resource, const wxString& name) {
    InstallImageHandlers();
    wxMemoryInputStream stream(resource.data, resource.size);
    wxImage image;
    bool loaded = false;
    {
        wxLogNull quiet;  // reported below, once
        loaded = image.LoadFile(stream, wxBITMAP_TYPE_PNG);
    }
    if (!loaded) {
        wxLogInfo("Image resource \"%s\" cannot be read.", name);
        return wxImage();
    }
    return image;
}

}  // namespace

wxImage LoadResourceImage(const wxString& name) {
    const EmbeddedResource* resource = FindEmbeddedResource(name.utf8_string());
    if (!resource) {
        wxLogInfo("Image resource \"%s\" not found.", name);
        return wxImage();
    }
    return DecodePng(*resource, name);
}

wxBitmap ScaleImage(const wxImage& image, const wxSize& size) {
    if (!image.IsOk() || size.x <= 0 || size.y <= 0) return wxBitmap();
    return wxBitmap(image.Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH), -1);
}

wxBitmap ScaleBitmap(const wxBitmap& bitmap, const wxSize& size) {
    if (!bitmap.IsOk()) return wxBitmap();
    return ScaleImage(bitmap.ConvertToImage(), size);
}

wxBitmap LoadHalfSizeBitmap(const wxString& name) {
    // The build stored every image halved with this same scaling: decoding the small one is a
    // fraction of decoding and scaling the large one, and the start loads dozens of them.
    if (const EmbeddedResource* half = FindHalfSizeResource(name.utf8_string())) {
        const wxImage image = DecodePng(*half, name);
        return image.IsOk() ? wxBitmap(image, -1) : wxBitmap();
    }
    const wxImage image = LoadResourceImage(name);
    if (!image.IsOk()) return wxBitmap();
    return ScaleImage(image, wxSize(image.GetWidth() / 2, image.GetHeight() / 2));
}

wxString ImageNameFromCatalog(const wxString& imageId) { return wxGetTranslation(imageId); }

wxIcon LoadResourceIcon(const wxString& name) {
    const wxImage image = LoadResourceImage(name);
    wxIcon icon;
    if (image.IsOk()) icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}
