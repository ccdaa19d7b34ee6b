// Names and descriptions that a toolkit hands over as rich text (Qt's tool tips and labels keep
// their HTML): the plain text a reader says.
#pragma once

#include <string>

namespace platform::atspi {

// Whether a text is rich text as Qt tells it: its first tag (a '<' followed by a letter, '/' or
// '!') comes before its first line break and nothing but blanks comes before that tag, or it opens
// with a tag at all. A name such as "a < b" or "<3" is plain text.
bool looksLikeRichText(const std::wstring& text);

// The text without its tags: <br> and the ends of blocks (p, div, li, tr, h1-h6) become a blank,
// the content of <head>, <style> and <script> goes, the common entities (&lt; &gt; &amp; &quot;
// &apos; &nbsp; and numeric ones) are decoded, and runs of white space become one blank, trimmed at
// both ends. A text that does not look like rich text comes back unchanged.
std::wstring plainTextOf(const std::wstring& text);

}  // namespace platform::atspi
