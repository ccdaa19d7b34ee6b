// Protection of the texts the account client keeps in Ondix.ini (the session token of a signed-in
// user and the account record), and the machine identity.
//
// A protected text is the Base64 form of "ODX2", a 12-byte random nonce, the AES-256-GCM cipher
// bytes and the 16-byte tag. The key is derived with HKDF-SHA256 from the user's protection secret
// (ProtectionSecret.h) salted with the machine key, so a settings file copied to another user or
// another machine does not open there. Whatever does not open (another key, a changed byte, no
// secret) reads as an empty text, never as garbage. An empty text stays empty both ways.
//
// Every function may run on any thread, several at a time.
#pragma once

#include <string>

#include <wx/string.h>

// The identifier of the system volume (the root file system's), possibly empty.
std::string ReadVolumeId();
// 32 bytes derived from the volume identifier: its characters other than punctuation, right-aligned
// in a field of 32 padded with '0', cut to 32. Rebuilt on every call, never stored.
std::string MachineKey();
// The SHA-256 digest of the bytes as 64 lower-case hexadecimal digits. Of the machine key it is the
// static device identifier.
std::string Sha256Hex(const std::string& bytes);

// Standard Base64 (RFC 4648) with padding.
std::string Base64Encode(const std::string& bytes);
// Decodes up to the first "=" or the first character outside the alphabet; a final group of two or
// three characters gives one or two bytes.
std::string Base64Decode(const std::string& text);

// Protects the bytes (UTF-8 text). Creates the protection secret when there is none. Empty when the
// secret cannot be had or written.
wxString ProtectText(const std::string& plainBytes);
// Opens a protected text (Base64, as stored). Empty when it does not open or is not UTF-8 text.
// Never creates the protection secret.
wxString UnprotectText(const std::string& protectedBytes);
