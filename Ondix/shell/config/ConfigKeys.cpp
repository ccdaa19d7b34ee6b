/*
 * Gives the program's settings typed getters and setters over the store's read and write calls,
 * with their key paths, fallbacks and ranges. Getters go through a few helpers that replace
 * missing or unusable values and pull numbers into range. Setters mostly store what they are
 * given, so range checks happen on reading. Nothing is cached here: each call goes to the store.
 * WriteBackAllSettings runs many of the getters into their setters, which makes the values in
 * effect the stored ones.
 */
#include "ConfigKeys.h"

#include <algorithm>
#include <cstring>

#include "ConfigStore.h"

namespace {

// A number: the stored value when the read succeeded (`dflt` when it is not a number), else
// `absent`; then the range, lower bound first.
std::int32_t readNumber(const wxString& key, std::int32_t absent, std::int32_t dflt,
                        std::int32_t lower = INT32_MIN, std::int32_t upper = INT32_MAX) {
    // The two fallbacks serve different cases and may differ, as in GetHighlightCaretSize. Value
    // is set to absent again after a failed read, so whatever the call left in it does not matter.
    // The range is applied to the fallbacks as well.
    std::int32_t value = absent;
    if (!ReadConfigLong(key, value, dflt)) value = absent;
    value = std::max(value, lower);
    return std::min(value, upper);
}

// Without a range: the caller gets any stored number as it is and has to cope with values it does
// not know.
std::int32_t readNumber(const wxString& key, std::int32_t absent) {
    return readNumber(key, absent, absent);
}

// The few keys whose bound is compared without sign, so negative values read as the bound.
std::int32_t readUnsignedCapped(const wxString& key, std::int32_t absent, std::uint32_t upper) {
    // As unsigned, -1 becomes 4294967295, so with an upper bound of 2 it reads as 2, not as 0.
    std::int32_t value = readNumber(key, absent);
    return static_cast<std::uint32_t>(value) > upper ? static_cast<std::int32_t>(upper) : value;
}

// Any number above zero is on; zero, negative numbers and a failed read are off.
bool readSwitch(const wxString& key) {
    std::int32_t value = 0;
    return ReadConfigLong(key, value, 0) && value > 0;
}

// Uses the same threshold as readSwitch, so 5 is stored as 1 and -1 as 0, and both read back as
// they were meant.
void writeSwitch(const wxString& key, std::int32_t value) { WriteConfigLong(key, value > 0 ? 1 : 0); }

// For keys written with WriteConfigBool, whereas readSwitch goes with keys stored as numbers. A
// key's getter and setter must stay on the same pair of store calls.
bool readFlag(const wxString& key) {
    bool value = false;
    return ReadConfigBool(key, value) && value;
}

// A stored empty text counts as missing: clearing the font face makes GetTextFontFace answer
// "Arial" again.
wxString readText(const wxString& key, const wxString& absent = wxString()) {
    wxString value = absent;
    if (ReadConfigString(key, value, absent) && !value.empty()) return value;
    return absent;
}

// The fallback is given twice, as components and as text, and the two must name the same colour:
// 0, 159, 227 is #009fe3. The components are used when the read fails or the text is no colour.
wxColour readColour(const wxString& key, unsigned char red, unsigned char green, unsigned char blue,
                    const wxString& absentText) {
    wxColour colour(red, green, blue);
    wxString text = absentText;
    if (ReadConfigString(key, text, absentText)) {
        wxColour parsed;
        // Rebuilt from the three components, so transparency in the stored text is not taken over.
        if (parsed.Set(text)) colour = wxColour(parsed.Red(), parsed.Green(), parsed.Blue());
    }
    return colour;
}

// Six hex digits, two for each component: 0, 159, 227 is stored as #009FE3, which readColour
// parses back to the same colour.
void writeColour(const wxString& key, const wxColour& colour) {
    WriteConfigString(key, wxString::Format("#%02X%02X%02X", colour.Red(), colour.Green(), colour.Blue()));
}

// Any number but 0 selects the caret's key. The strings are static, so the reference outlives the
// call.
const wxString& trackingMethodKey(int which) {
    static const wxString pointer = "/Magnifier/cursor", caret = "/Magnifier/caret";
    return which == 0 ? pointer : caret;
}

// Null for an engine without a language key; GetOcrLanguage then gives an empty text and
// SetOcrLanguage writes nothing.
const wxString* ocrLanguageKey(int engine) {
    static const wxString platformKey = "/OCR/Windows/language", tesseractKey = "/OCR/Tesseract/language";
    if (engine == 0) return &platformKey;
    if (engine == 1) return &tesseractKey;
    return nullptr;
}

}  // namespace

// Root
wxString GetVersion() {
    // The local is returned only after a successful read; otherwise the version is empty.
    wxString value;
    if (ReadConfigString("/version", value, wxString())) return value;
    return wxString();
}
void SetVersion(const wxString& version) { WriteConfigString("/version", version); }
bool GetHideOnStartup() { return readSwitch("/hideOnStartup"); }

// Camera
bool GetCameraMuteVoice() { return readSwitch("/Camera/muteVoice"); }
// Stored as the number 1 or 0, since the getter reads it as a switch and not with ReadConfigBool.
void SetCameraMuteVoice(bool mute) { WriteConfigLong("/Camera/muteVoice", mute ? 1 : 0); }
bool GetCameraHideStatus() { return readSwitch("/Camera/hideStatus"); }
bool GetCameraHidePIP() { return readSwitch("/Camera/hidePIP"); }
bool GetCameraAutoPlay() { return readSwitch("/Camera/autoPlay"); }
bool GetCameraAI() { return readSwitch("/Camera/AI"); }

// Mon
std::int32_t GetMonKey() { return readNumber("/Mon/key", 3); }
void SetMonKey(std::int32_t value) { WriteConfigLong("/Mon/key", value); }
std::int32_t GetMonOndixKeyAction() { return readNumber("/Mon/ondixKeyAction", 1); }
void SetMonOndixKeyAction(std::int32_t value) { WriteConfigLong("/Mon/ondixKeyAction", value); }
std::int32_t GetMonControlKeyAction() { return readNumber("/Mon/controlKeyAction", 3); }
void SetMonControlKeyAction(std::int32_t value) { WriteConfigLong("/Mon/controlKeyAction", value); }
bool GetMonUseOcrForMouse() { return readFlag("/Mon/useOcrForMouse"); }
void SetMonUseOcrForMouse(bool value) { WriteConfigBool("/Mon/useOcrForMouse", value); }
bool GetMonUseOcrForFocus() { return readFlag("/Mon/useOcrForFocus"); }
void SetMonUseOcrForFocus(bool value) { WriteConfigBool("/Mon/useOcrForFocus", value); }
std::int32_t GetMonSubtitleMode() { return readNumber("/Mon/subtitleMode", 0); }
void SetMonSubtitleMode(std::int32_t value) { WriteConfigLong("/Mon/subtitleMode", value); }

// Highlight
bool GetHighlightMode() { return readSwitch("/Highlight/mode"); }
// Takes a number while the getter gives a bool; a bool passed in becomes 0 or 1 and is stored as
// such.
void SetHighlightMode(std::int32_t value) { writeSwitch("/Highlight/mode", value); }
wxColour GetHighlightCursorColor() { return readColour("/Highlight/cursorColor", 255, 255, 0, "#ffff00"); }
void SetHighlightCursorColor(const wxColour& colour) { writeColour("/Highlight/cursorColor", colour); }
// Arguments after the key are the value when missing, the value for text that is no number, then
// the lowest and highest result. A stored 95 reads as 90, a stored 5 as 10.
std::int32_t GetHighlightCursorOpacity() { return readNumber("/Highlight/cursorOpacity", 50, 50, 10, 90); }
void SetHighlightCursorOpacity(std::int32_t value) { WriteConfigLong("/Highlight/cursorOpacity", value); }
std::int32_t GetHighlightCursorSize() { return readNumber("/Highlight/cursorSize", 50, 50, 50, 200); }
void SetHighlightCursorSize(std::int32_t value) { WriteConfigLong("/Highlight/cursorSize", value); }
std::int32_t GetHighlightCursorWidth() { return readNumber("/Highlight/cursorWidth", 10, 10, 10, 30); }
void SetHighlightCursorWidth(std::int32_t value) { WriteConfigLong("/Highlight/cursorWidth", value); }
std::int32_t GetHighlightCursorShape() { return readNumber("/Highlight/cursorShape", 0, 0, 0, 3); }
void SetHighlightCursorShape(std::int32_t value) { WriteConfigLong("/Highlight/cursorShape", value); }
wxColour GetHighlightCaretColor() { return readColour("/Highlight/caretColor", 0, 159, 227, "#009fe3"); }
void SetHighlightCaretColor(const wxColour& colour) { writeColour("/Highlight/caretColor", colour); }
std::int32_t GetHighlightCaretOpacity() { return readNumber("/Highlight/caretOpacity", 50, 50, 10, 90); }
void SetHighlightCaretOpacity(std::int32_t value) { WriteConfigLong("/Highlight/caretOpacity", value); }
// A missing key gives 100, but text that is no number gives 50; a stored 500 reads as 200. The
// caret's width and shape below have two different fallbacks in the same way.
std::int32_t GetHighlightCaretSize() { return readNumber("/Highlight/caretSize", 100, 50, 50, 200); }
void SetHighlightCaretSize(std::int32_t value) { WriteConfigLong("/Highlight/caretSize", value); }
std::int32_t GetHighlightCaretWidth() { return readNumber("/Highlight/caretWidth", 20, 10, 10, 30); }
void SetHighlightCaretWidth(std::int32_t value) { WriteConfigLong("/Highlight/caretWidth", value); }
std::int32_t GetHighlightCaretShape() { return readNumber("/Highlight/caretShape", 3, 0, 0, 3); }
void SetHighlightCaretShape(std::int32_t value) { WriteConfigLong("/Highlight/caretShape", value); }

// Text
bool GetTextMode() { return readSwitch("/Text/mode"); }
void SetTextMode(std::int32_t value) { writeSwitch("/Text/mode", value); }
std::int32_t GetTextColor() { return readNumber("/Text/color", 0, 0, 0, 9); }
void SetTextColor(std::int32_t value) { WriteConfigLong("/Text/color", value); }
std::int32_t GetTextSize() { return readNumber("/Text/size", 40, 40, 40, 200); }
void SetTextSize(std::int32_t value) { WriteConfigLong("/Text/size", value); }
void SetTextWidth(std::int32_t value) { WriteConfigLong("/Text/width", value); }
// Bounded above only: 5 reads as 1, while a negative number comes through unchanged.
std::int32_t GetTextPosition() { return readNumber("/Text/position", 0, 0, INT32_MIN, 1); }
void SetTextPosition(std::int32_t value) { WriteConfigLong("/Text/position", value); }
wxString GetTextFontFace() { return readText("/Text/fontFace", "Arial"); }
void SetTextFontFace(const wxString& face) { WriteConfigString("/Text/fontFace", face); }
std::int32_t GetTextReadingMode() { return readNumber("/Text/readingMode", 3); }
void SetTextReadingMode(std::int32_t value) { WriteConfigLong("/Text/readingMode", value); }
std::int32_t GetTextContents() { return readNumber("/Text/contents", 7); }
void SetTextContents(std::int32_t value) { WriteConfigLong("/Text/contents", value); }
std::int32_t GetTextAutoHide() { return readNumber("/Text/autoHide", 1); }
void SetTextAutoHide(std::int32_t value) { WriteConfigLong("/Text/autoHide", value); }
std::int32_t GetTextTimeLimit() { return readNumber("/Text/timeLimit", 3, 3, 1, 5); }
void SetTextTimeLimit(std::int32_t value) { WriteConfigLong("/Text/timeLimit", value); }

// Magnifier
bool GetMagnifierMode() { return readSwitch("/Magnifier/mode"); }
void SetMagnifierMode(std::int32_t value) { writeSwitch("/Magnifier/mode", value); }
std::int32_t GetMagnifierPointer() { return readNumber("/Magnifier/pointer", 0); }
void SetMagnifierPointer(std::int32_t value) { WriteConfigLong("/Magnifier/pointer", value); }
std::int32_t GetMagnifierColor() { return readNumber("/Magnifier/color", 0); }
void SetMagnifierColor(std::int32_t value) { WriteConfigLong("/Magnifier/color", value); }

float GetMagnifierFactor() {
    // The factor is stored as the integer that has the same bits as the float: 2.5 is stored as
    // 1075838976. A plain 3 typed into the file is therefore the bit pattern of a number close to
    // zero and gives 2.
    std::int32_t bits = 0;
    if (ReadConfigLong("/Magnifier/factor", bits, 0)) {
        float factor;
        // Copying the bytes is the well-defined way to reinterpret the bits; a cast would convert
        // the number instead.
        std::memcpy(&factor, &bits, sizeof factor);
        if (factor > 2.0f) return factor;  // false for NaN too
    }
    return 2.0f;
}

// Stores the exact bits, so a factor above 2 comes back without rounding. Smaller factors are
// stored too, and the getter raises them to 2.
void SetMagnifierFactor(float factor) {
    std::int32_t bits;
    std::memcpy(&bits, &factor, sizeof bits);
    WriteConfigLong("/Magnifier/factor", bits);
}

// Width and height are separate keys, each with its own fallback, 400 and 225. The locals start
// with the same numbers that are passed as defaults, so they must be changed together. No range is
// applied.
wxSize GetMagnifierSize() {
    std::int32_t width = 400, height = 225;
    ReadConfigLong("/Magnifier/width", width, 400);
    ReadConfigLong("/Magnifier/height", height, 225);
    return wxSize(width, height);
}

void SetMagnifierSize(std::int32_t width, std::int32_t height) {
    WriteConfigLong("/Magnifier/width", width);
    WriteConfigLong("/Magnifier/height", height);
}

std::int32_t GetMagnifierShape() { return readNumber("/Magnifier/shape", 0); }
void SetMagnifierShape(std::int32_t value) { WriteConfigLong("/Magnifier/shape", value); }
std::int32_t GetMagnifierTrackingMode() { return readNumber("/Magnifier/trackingMode", 3); }
void SetMagnifierTrackingMode(std::int32_t value) { WriteConfigLong("/Magnifier/trackingMode", value); }
// Negative numbers read as 2 here, see readUnsignedCapped.
std::int32_t GetMagnifierType() { return readUnsignedCapped("/Magnifier/type", 0, 2); }
void SetMagnifierType(std::int32_t value) { WriteConfigLong("/Magnifier/type", value); }
// A missing key reads as 1, and so does any stored number except 0.
std::int32_t GetMagnifierSmoothEdge() { return readUnsignedCapped("/Magnifier/smoothEdge", 1, 1); }
// The number chooses the key: 0 is the pointer's, any other the caret's.
std::int32_t GetMagnifierTrackingMethod(int which) { return readUnsignedCapped(trackingMethodKey(which), 0, 1); }
void SetMagnifierTrackingMethod(int which, std::int32_t value) { WriteConfigLong(trackingMethodKey(which), value); }
wxColour GetMagnifierBorderColor() { return readColour("/Magnifier/borderColor", 0, 159, 227, "#009fe3"); }
void SetMagnifierBorderColor(const wxColour& colour) { writeColour("/Magnifier/borderColor", colour); }
// Zero is within the range, so a border width of 0 is kept and not replaced by the default 3.
std::int32_t GetMagnifierBorderWidth() { return readNumber("/Magnifier/borderWidth", 3, 3, 0, 20); }
void SetMagnifierBorderWidth(std::int32_t value) { WriteConfigLong("/Magnifier/borderWidth", value); }

// Reader, Audio, OCR
bool GetReaderMode() { return readSwitch("/Reader/mode"); }
void SetReaderMode(std::int32_t value) { writeSwitch("/Reader/mode", value); }
// With no fallback given, a missing device and an empty one both come back as an empty text.
wxString GetReaderDevice() { return readText("/Reader/device"); }
void SetReaderDevice(const wxString& device) { WriteConfigString("/Reader/device", device); }
wxString GetReaderVoice() { return readText("/Reader/voice"); }
void SetReaderVoice(const wxString& voice) { WriteConfigString("/Reader/voice", voice); }
std::int32_t GetReaderRate() { return readNumber("/Reader/rate", 40, 40, 0, 100); }
void SetReaderRate(std::int32_t value) { WriteConfigLong("/Reader/rate", value); }
std::int32_t GetReaderPitch() { return readNumber("/Reader/pitch", 50, 50, 0, 100); }
void SetReaderPitch(std::int32_t value) { WriteConfigLong("/Reader/pitch", value); }
std::int32_t GetReaderVolume() { return readNumber("/Reader/volume", 100, 100, 0, 100); }
void SetReaderVolume(std::int32_t value) { WriteConfigLong("/Reader/volume", value); }
std::int32_t GetReaderReadingMode() { return readNumber("/Reader/readingMode", 5); }
void SetReaderReadingMode(std::int32_t value) { WriteConfigLong("/Reader/readingMode", value); }
std::int32_t GetAudioDuckingMode() { return readNumber("/Audio/duckingMode", 0); }
void SetAudioDuckingMode(std::int32_t value) { WriteConfigLong("/Audio/duckingMode", value); }
// Not limited to known engines; for a number without a language key GetOcrLanguage simply answers
// with an empty text.
std::int32_t GetOcrEngine() { return readNumber("/OCR/engine", 0); }

wxString GetOcrLanguage(int engine) {
    const wxString* key = ocrLanguageKey(engine);
    return key ? readText(*key) : wxString();
}

void SetOcrLanguage(int engine, const wxString& language) {
    if (const wxString* key = ocrLanguageKey(engine)) WriteConfigString(*key, language);
}

// Stores what the getters answer, so missing keys get their defaults and numbers out of range
// their bound: a cursor opacity of 95 becomes 90, a missing text size becomes 40. The version, the
// camera, hide-on-startup and OCR keys are left alone, as are /Text/width and
// /Magnifier/smoothEdge. A new setting takes part only when a line for it is added here.
void WriteBackAllSettings() {
    SetMonKey(GetMonKey());
    SetMonOndixKeyAction(GetMonOndixKeyAction());
    SetMonControlKeyAction(GetMonControlKeyAction());
    SetMonUseOcrForMouse(GetMonUseOcrForMouse());
    SetMonUseOcrForFocus(GetMonUseOcrForFocus());
    SetMonSubtitleMode(GetMonSubtitleMode());

    SetHighlightMode(GetHighlightMode());
    SetHighlightCursorColor(GetHighlightCursorColor());
    SetHighlightCursorOpacity(GetHighlightCursorOpacity());
    SetHighlightCursorSize(GetHighlightCursorSize());
    SetHighlightCursorWidth(GetHighlightCursorWidth());
    SetHighlightCursorShape(GetHighlightCursorShape());
    SetHighlightCaretColor(GetHighlightCaretColor());
    SetHighlightCaretOpacity(GetHighlightCaretOpacity());
    SetHighlightCaretSize(GetHighlightCaretSize());
    SetHighlightCaretWidth(GetHighlightCaretWidth());
    SetHighlightCaretShape(GetHighlightCaretShape());

    SetTextMode(GetTextMode());
    SetTextColor(GetTextColor());
    SetTextSize(GetTextSize());
    SetTextPosition(GetTextPosition());
    SetTextFontFace(GetTextFontFace());
    SetTextReadingMode(GetTextReadingMode());
    SetTextContents(GetTextContents());
    SetTextAutoHide(GetTextAutoHide());
    SetTextTimeLimit(GetTextTimeLimit());

    SetMagnifierMode(GetMagnifierMode());
    SetMagnifierPointer(GetMagnifierPointer());
    SetMagnifierColor(GetMagnifierColor());
    // A factor of 2 or less, or none at all, is stored as the bits of 2.0.
    SetMagnifierFactor(GetMagnifierFactor());
    const wxSize size = GetMagnifierSize();
    SetMagnifierSize(size.GetWidth(), size.GetHeight());
    SetMagnifierShape(GetMagnifierShape());
    SetMagnifierTrackingMode(GetMagnifierTrackingMode());
    SetMagnifierType(GetMagnifierType());
    // The two calls cover both tracking keys, the pointer's and the caret's.
    SetMagnifierTrackingMethod(0, GetMagnifierTrackingMethod(0));
    SetMagnifierTrackingMethod(1, GetMagnifierTrackingMethod(1));
    SetMagnifierBorderColor(GetMagnifierBorderColor());
    SetMagnifierBorderWidth(GetMagnifierBorderWidth());

    SetReaderMode(GetReaderMode());
    // With no device or voice stored, these write an empty text, which reads back the same as a
    // missing key.
    SetReaderDevice(GetReaderDevice());
    SetReaderVoice(GetReaderVoice());
    SetReaderRate(GetReaderRate());
    SetReaderPitch(GetReaderPitch());
    SetReaderVolume(GetReaderVolume());
    SetReaderReadingMode(GetReaderReadingMode());

    SetAudioDuckingMode(GetAudioDuckingMode());
}
