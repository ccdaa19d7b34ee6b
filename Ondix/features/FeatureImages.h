// The images of the screen features' own windows (the larger-text window's control-type images, the
// screen panel's title-bar and function images), looked up by resource name without regard to case.
//
// The program's embedded image of that name when it carries one. Until these images are among the
// embedded resources, each is drawn here as a clear placeholder at the size the real image is stored
// at: large, high-contrast shapes and text. A name that is neither gives an empty image. GUI thread
// only.
#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/string.h>

wxImage FeatureImage(const wxString& resourceName);

// A language-dependent image: the id ("fn_screen_lens") is translated through the catalog and the
// translation names the resource ("FN_SCREEN_LENS_EN").
wxImage FeatureLanguageImage(const char* imageId);

// The image at half its stored width and height (remainders dropped), as the windows show their
// images; an empty image gives an empty bitmap.
wxBitmap HalfSizeBitmap(const wxImage& image);
