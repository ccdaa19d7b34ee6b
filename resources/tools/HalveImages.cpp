// Build step: writes each image at half its stored size, scaled exactly as the program would scale
// it at run time, so the program loads the small picture instead of decoding the large one and
// scaling it at every start.
//
// Usage: HalveImages <output folder> <image.png>...
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cstdio>

int main(int argc, char** argv) {
    wxInitializer toolkit;
    if (!toolkit.IsOk() || argc < 2) {
        std::fprintf(stderr, "usage: HalveImages <output folder> <image.png>...\n");
        return 2;
    }
    wxImage::AddHandler(new wxPNGHandler);
    const wxString folder = wxString::FromUTF8(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const wxString path = wxString::FromUTF8(argv[i]);
        wxImage image;
        if (!image.LoadFile(path, wxBITMAP_TYPE_PNG)) {
            std::fprintf(stderr, "HalveImages: cannot read %s\n", argv[i]);
            return 1;
        }
        const wxImage half = image.Scale(image.GetWidth() / 2, image.GetHeight() / 2, wxIMAGE_QUALITY_HIGH);
        const wxString target = folder + "/" + wxFileName(path).GetFullName();
        if (!half.SaveFile(target, wxBITMAP_TYPE_PNG)) {
            std::fprintf(stderr, "HalveImages: cannot write %s\n", static_cast<const char*>(target.utf8_str()));
            return 1;
        }
    }
    return 0;
}
