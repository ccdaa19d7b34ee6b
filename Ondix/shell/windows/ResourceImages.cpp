#include "shell/windows/ResourceImages.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "EmbeddedResources.h"

void InstallImageHandlers() {
    // The toolkit logs every handler it already has: look before installing.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG) || !wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxInitAllImageHandlers();
}

wxImage LoadResourceImage(const wxString& name) {
    const EmbeddedResource* resource = FindEmbeddedResource(name.utf8_string());
    if (!resource) {
        wxLogInfo("Image resource \"%s\" not found.", name);
        return wxImage();
    }
    InstallImageHandlers();
    wxMemoryInputStream stream(resource->data, resource->size);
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

wxBitmap ScaleImage(const wxImage& image, const wxSize& size) {
    if (!image.IsOk() || size.x <= 0 || size.y <= 0) return wxBitmap();
    return wxBitmap(image.Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH), -1);
}

wxBitmap ScaleBitmap(const wxBitmap& bitmap, const wxSize& size) {
    if (!bitmap.IsOk()) return wxBitmap();
    return ScaleImage(bitmap.ConvertToImage(), size);
}

wxBitmap LoadHalfSizeBitmap(const wxString& name) {
    // Scaled as the decoded picture: a round trip through a toolkit bitmap costs more than the
    // scaling itself, and the start loads dozens of these.
    const wxImage image = LoadResourceImage(name);
    return ScaleImage(image, wxSize(image.GetWidth() / 2, image.GetHeight() / 2));
}

wxString ImageNameFromCatalog(const wxString& imageId) { return wxGetTranslation(imageId); }

wxIcon LoadResourceIcon(const wxString& name) {
    const wxImage image = LoadResourceImage(name);
    wxIcon icon;
    if (image.IsOk()) icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}
