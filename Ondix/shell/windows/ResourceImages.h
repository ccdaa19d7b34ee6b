// The program's images: PNG resources embedded in the program (resources/images), looked up by name
// without regard to case, and the scaling every window applies to them. GUI thread only.
#pragma once

#include <cstddef>
#include <vector>

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/string.h>

// Installs the toolkit's image handlers once (a later call changes nothing).
void InstallImageHandlers();

// The PNG resource of that name; an empty image when there is none or it cannot be decoded (the
// missing resource is reported to the toolkit's log).
wxImage LoadResourceImage(const wxString& name);

// The image at exactly `size`, scaled with the toolkit's high-quality filter, as a bitmap of the
// screen's depth. An empty bitmap stays empty.
wxBitmap ScaleBitmap(const wxBitmap& bitmap, const wxSize& size);
// The same from a decoded picture.
wxBitmap ScaleImage(const wxImage& image, const wxSize& size);

// How the windows load their images: the resource at half its stored width and height (integer
// halves); an empty bitmap when it is missing.
wxBitmap LoadHalfSizeBitmap(const wxString& name);

// Decodes these half-size images, and makes their bitmaps, on a thread of its own while the GUI
// thread builds what comes before the windows that show them; LoadHalfSizeBitmap takes each
// bitmap once (waiting when the thread is on it, decoding itself when the thread has not come to
// it yet). A window's images are decoded either way: this only moves the work off the GUI thread.
// Names that are no image are left to LoadHalfSizeBitmap.
void DecodeHalfSizeImagesAhead(const std::vector<wxString>& names);
// Waits for that thread, drops what nobody took (a later LoadHalfSizeBitmap decodes anew) and
// returns the free memory the thread allocated in to the system. Returns how many of the named
// pictures nobody took: work done for nothing.
std::size_t FinishDecodingAhead();

// A language-dependent image: the id ("fn_dashboard_camera") is passed through the catalog, whose
// translation names the resource variant ("FN_DASHBOARD_CAMERA_KO"). A catalog without the id
// leaves the id itself, which names no resource.
wxString ImageNameFromCatalog(const wxString& imageId);

// The icon resource at its stored size; an invalid icon when it is missing.
wxIcon LoadResourceIcon(const wxString& name);
