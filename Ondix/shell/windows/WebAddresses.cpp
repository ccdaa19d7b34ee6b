/*
 * Decides which outside addresses may be opened or loaded, and builds the address of the release
 * notes. Links pass a check of scheme and form before a detached thread hands them to the desktop.
 * The configured web host is reduced to its host part, which decides whether plain http is
 * acceptable; the accepted origin then becomes the start of the page address.
 */
#include "shell/windows/WebAddresses.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>
#include <thread>

#include <wx/log.h>

#include "platform/core/processes.h"
#include "shell/config/ConfigStore.h"

namespace {

bool HasSchemePrefix(const wxString& address, const wxString& prefix) {
    // Only the address is lowered, so `prefix` must be given in lower case. The strict comparison
    // refuses a bare "mailto:" with nothing after it.
    return address.Length() > prefix.Length() && address.Left(prefix.Length()).Lower() == prefix;
}

bool HasControlCharacters(const wxString& text) {
    for (wxUniChar c : text)
        if (c.GetValue() < 0x20 || c.GetValue() == 0x7f) return true;
    return false;
}

// The host part of "scheme://host[:port]" (no path, query or user part), or empty when the text
// is not of that form.
wxString OriginHost(const wxString& origin, const wxString& scheme) {
    const wxString prefix = scheme + "://";
    if (!HasSchemePrefix(origin, prefix)) return wxString();
    wxString rest = origin.Mid(prefix.Length());
    // One closing slash is tolerated; a second one stays and fails the next check.
    if (rest.EndsWith("/")) rest.RemoveLast();
    if (rest.empty() || rest.find_first_of("/?#@\\ ") != wxString::npos) return wxString();
    if (rest.StartsWith("[")) {  // an IPv6 literal
        const size_t close = rest.find(']');
        // The brackets stay, as IsLoopbackHost expects them: "[::1]:8080" gives "[::1]".
        return close == wxString::npos ? wxString() : rest.Mid(0, close + 1);
    }
    if (rest.Find(':') == wxNOT_FOUND) return rest;
    unsigned long port = 0;
    // Everything after the first colon must be a number, so "host:" and "host:80:90" both yield no
    // host.
    if (!rest.AfterFirst(':').ToULong(&port) || port == 0 || port > 65535) return wxString();
    return rest.BeforeFirst(':');
}

// "localhost", an IPv4 literal in 127.0.0.0/8 or the IPv6 literal ::1 in brackets. A name that
// merely starts with "127." is a name like any other and may lead anywhere.
bool IsLoopbackHost(const wxString& host) {
    const std::string h = host.Lower().utf8_string();
    if (h == "localhost") return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    if (h.size() > 2 && h.front() == '[' && h.back() == ']') {
        in6_addr v6{};
        const std::string literal = h.substr(1, h.size() - 2);
        return ::inet_pton(AF_INET6, literal.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
    }
    return false;
}

}  // namespace

bool IsOpenableLink(const wxString& address) {
    // Comes before the scheme checks so that it covers mailto: addresses too.
    if (HasControlCharacters(address)) return false;
    if (HasSchemePrefix(address, "mailto:")) return true;
    if (!HasSchemePrefix(address, "https://")) return false;
    const wxString rest = address.Mid(8);
    return !rest.empty() && rest[0] != '/' && rest[0] != '@' && rest.find(' ') == wxString::npos;
}

bool OpenLink(const wxString& address) {
    if (!IsOpenableLink(address)) {
        wxLogInfo("Address not opened: \"%s\" is not an https: or mailto: address.", address);
        return false;
    }
    // The thread owns its UTF-8 copy, since `address` may be gone before the handler starts.
    std::thread([target = address.utf8_string()] {
        if (!platform::processes()->openWithDefaultHandler(target))
            wxLogInfo("Could not open \"%s\".", wxString::FromUTF8(target));
    }).detach();
    return true;
}

wxString GetReleaseNotesHost() {
    wxString origin;
    ReadConfigString("/Service/webHost", origin);
    // Trimming first keeps a stray line end around the setting from failing the control character
    // check.
    origin.Trim(true).Trim(false);
    if (HasControlCharacters(origin)) return wxString();
    // The result keeps scheme and port but no closing slash, because MakeReleaseNotesAddress
    // appends a path that begins with one.
    if (!OriginHost(origin, "https").empty()) return origin.EndsWith("/") ? origin.Left(origin.Length() - 1) : origin;
    const wxString plainHost = OriginHost(origin, "http");
    if (!plainHost.empty() && IsLoopbackHost(plainHost))
        return origin.EndsWith("/") ? origin.Left(origin.Length() - 1) : origin;
    return wxString();
}

wxString MakeReleaseNotesAddress(const wxString& host, const wxString& languageCode) {
    if (host.empty()) return wxString();
    // Unreserved characters stay; every other byte of the UTF-8 form is percent-encoded.
    wxString encoded;
    // Bytes are taken unsigned so that those above 0x7F format as two hex digits: "é" becomes
    // "%C3%A9", while "ko" stays.
    for (unsigned char byte : languageCode.utf8_string()) {
        const bool alphanumeric = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
        if (alphanumeric || byte == '-' || byte == '_' || byte == '.' || byte == '~')
            encoded += static_cast<char>(byte);
        else
            encoded += wxString::Format("%%%02X", byte);
    }
    return host + "/resource/release_note/note.htm?lang=" + encoded;
}
