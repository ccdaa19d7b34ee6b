// What the settings pages refuse and where: on the sign-in screen nothing opens a file, a browser
// or a program (links, sign-in, elevated starts, update and download), and the sign-in-screen
// registration only works where the system has a sign-in screen for assistive programs.
// The addresses the pages open are catalog data. GUI thread only.
#pragma once

#include <wx/string.h>

// True on the sign-in screen.
bool IsSettingsLockedDown();
// True where the system has a sign-in screen on which assistive programs run.
bool HasAssistiveSignInScreen();

// The translation of a catalog address id; empty when the catalog has none (the id itself is
// never taken for an address).
wxString CatalogAddress(const char* id);
// The maker's web site with `path` appended ("" for its root page); empty when unknown.
wxString MakerSiteAddress(const wxString& path);
// The support e-mail address; empty when unknown.
wxString SupportMailAddress();

// Opens an address with the default program unless the settings are locked down or the address
// is empty or not an https: or mailto: address. False when refused.
bool OpenSettingsLink(const wxString& address);
