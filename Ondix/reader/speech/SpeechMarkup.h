// Text clean-up and speech markup: the text functions that the speech engine, the readers, the
// larger-text window and the camera window share, and the cutting of a text into short markup chunks
// with a word mark before every word.
#pragma once

#include <string>
#include <vector>

// The most source characters one markup chunk covers (a single long word may exceed it, up to 100).
constexpr size_t kSpeechChunkLimit = 50;

// Cuts `text` into markup chunks in speaking order. Each word gets a mark element in front of it,
// named "start:end" (its offsets in `text`), and the text is escaped for the markup; the chunks carry
// no document element. An empty text gives no chunk.
std::vector<std::wstring> BuildSpeechMarkup(std::wstring text, const std::wstring& delimiter);

// Every character that is no text for the ear becomes one blank; the length and every offset stay.
// These are the control characters (0-31, 127 and 128-159), the object replacement character
// U+FFFC (an embedded object's place in a web page's or document's text) and the interlinear
// annotation marks before it, private-use characters, noncharacters and surrogates that stand
// alone.
std::wstring ReplaceControlCharacters(std::wstring text);

// True when the character is one ReplaceControlCharacters replaces.
bool IsNonTextCharacter(wchar_t c);

// A reading as it goes to speech: a text without characters that are no text, or with none but the
// C0 controls (its line breaks and tabs), comes back as it is; otherwise those characters go, and so
// do the blanks and the separators (", ") they leave empty ("\uFFFC\uFFFC, link" gives "link";
// "Photo \uFFFC caption" gives "Photo caption").
std::wstring WithoutNonTextCharacters(const std::wstring& text);

// Every occurrence of `what` (not empty) replaced by `with`, left to right; a replacement is never
// searched again.
std::wstring ReplaceAll(std::wstring text, const std::wstring& what, const std::wstring& with);

// Removes the trailing characters of `set` from `text` itself and returns a copy of it without its
// leading characters of `set`.
std::wstring Trim(std::wstring& text, const std::wstring& set);

// The blank, tab, line feed, carriage return, form feed and vertical tab that the readers trim.
extern const std::wstring kTrimWhitespace;

// Replaces every U+FFFC in place by one blank (withBlank) or removes it; returns how many there were.
int RemoveObjectReplacementChars(std::wstring& text, bool withBlank);

// Replaces every tab, carriage return and line feed in place by one blank; returns how many.
unsigned ReplaceTabsAndLineBreaks(std::wstring& text);
