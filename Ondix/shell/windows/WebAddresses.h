// Addresses the program opens or loads that come from outside the code: the catalog's page
// addresses (terms, privacy, device management, password) and the maker's web host of the release
// notes (a setting).
#pragma once

#include <wx/string.h>

// True for an address the program may hand to the default handler: an https: address with a host,
// or a mailto: address. Anything else (file:, javascript:, a command, an empty text) is refused.
bool IsOpenableLink(const wxString& address);

// Opens an openable address with the desktop's default handler, off the GUI thread (the handler
// may take a while to start). A refused or failed address is reported to the toolkit's log.
// False when the address was refused.
bool OpenLink(const wxString& address);

// The maker's web host of the release notes: "/Service/webHost" in Ondix.ini, an origin without
// a path such as "https://www.example.com". Only https: origins are taken, and http: for the
// loopback host (a page server on the same machine); anything else counts as not set. Empty when
// not set.
wxString GetReleaseNotesHost();

// "<host>/resource/release_note/note.htm?lang=<code>" with the language code URL-encoded; empty
// when there is no host.
wxString MakeReleaseNotesAddress(const wxString& host, const wxString& languageCode);
