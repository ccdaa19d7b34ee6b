// One getter and one setter per key of Ondix.ini.
//
// Getters read the file at every call and apply the key's value when absent and its range;
// setters store what they are given, unchecked (ranges apply on reading). Switches read as on
// when the stored number is above 0; flags when it is not 0. Colours are stored as "#RRGGBB"
// and read with the toolkit's colour parser. The lens zoom factor is stored as the bit pattern
// of a 32-bit float in a long entry.
//
// The root keys with a registry fallback (device id, features, token, display name, device
// name) are in RegistryIntegration.h. Some keys have no setter here: "/hideOnStartup", the
// camera switches other than muteVoice, "/Magnifier/smoothEdge" and "/OCR/engine" are written
// by their one writer with WriteConfigLong; "/Text/width" has no getter (its window reads it).
#pragma once

#include <cstdint>

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

// Root
wxString GetVersion();
void SetVersion(const wxString& version);
bool GetHideOnStartup();

// Camera
bool GetCameraMuteVoice();
void SetCameraMuteVoice(bool mute);
bool GetCameraHideStatus();
bool GetCameraHidePIP();
bool GetCameraAutoPlay();
bool GetCameraAI();

// Mon
std::int32_t GetMonKey();
void SetMonKey(std::int32_t value);
std::int32_t GetMonOndixKeyAction();
void SetMonOndixKeyAction(std::int32_t value);
std::int32_t GetMonControlKeyAction();
void SetMonControlKeyAction(std::int32_t value);
bool GetMonUseOcrForMouse();
void SetMonUseOcrForMouse(bool value);
bool GetMonUseOcrForFocus();
void SetMonUseOcrForFocus(bool value);
std::int32_t GetMonSubtitleMode();
void SetMonSubtitleMode(std::int32_t value);

// Highlight
bool GetHighlightMode();
void SetHighlightMode(std::int32_t value);
wxColour GetHighlightCursorColor();
void SetHighlightCursorColor(const wxColour& colour);
std::int32_t GetHighlightCursorOpacity();
void SetHighlightCursorOpacity(std::int32_t value);
std::int32_t GetHighlightCursorSize();
void SetHighlightCursorSize(std::int32_t value);
std::int32_t GetHighlightCursorWidth();
void SetHighlightCursorWidth(std::int32_t value);
std::int32_t GetHighlightCursorShape();
void SetHighlightCursorShape(std::int32_t value);
wxColour GetHighlightCaretColor();
void SetHighlightCaretColor(const wxColour& colour);
std::int32_t GetHighlightCaretOpacity();
void SetHighlightCaretOpacity(std::int32_t value);
std::int32_t GetHighlightCaretSize();
void SetHighlightCaretSize(std::int32_t value);
std::int32_t GetHighlightCaretWidth();
void SetHighlightCaretWidth(std::int32_t value);
std::int32_t GetHighlightCaretShape();
void SetHighlightCaretShape(std::int32_t value);

// Text (the larger-text window)
bool GetTextMode();
void SetTextMode(std::int32_t value);
std::int32_t GetTextColor();
void SetTextColor(std::int32_t value);
std::int32_t GetTextSize();
void SetTextSize(std::int32_t value);
void SetTextWidth(std::int32_t value);
std::int32_t GetTextPosition();
void SetTextPosition(std::int32_t value);
wxString GetTextFontFace();
void SetTextFontFace(const wxString& face);
std::int32_t GetTextReadingMode();
void SetTextReadingMode(std::int32_t value);
std::int32_t GetTextContents();
void SetTextContents(std::int32_t value);
std::int32_t GetTextAutoHide();
void SetTextAutoHide(std::int32_t value);
std::int32_t GetTextTimeLimit();
void SetTextTimeLimit(std::int32_t value);

// Magnifier
bool GetMagnifierMode();
void SetMagnifierMode(std::int32_t value);
std::int32_t GetMagnifierPointer();
void SetMagnifierPointer(std::int32_t value);
std::int32_t GetMagnifierColor();
void SetMagnifierColor(std::int32_t value);
float GetMagnifierFactor();
void SetMagnifierFactor(float factor);
wxSize GetMagnifierSize();
void SetMagnifierSize(std::int32_t width, std::int32_t height);
std::int32_t GetMagnifierShape();
void SetMagnifierShape(std::int32_t value);
std::int32_t GetMagnifierTrackingMode();
void SetMagnifierTrackingMode(std::int32_t value);
std::int32_t GetMagnifierType();
void SetMagnifierType(std::int32_t value);
std::int32_t GetMagnifierSmoothEdge();
// which: 0 the pointer ("/Magnifier/cursor"), any other value the caret ("/Magnifier/caret").
std::int32_t GetMagnifierTrackingMethod(int which);
void SetMagnifierTrackingMethod(int which, std::int32_t value);
wxColour GetMagnifierBorderColor();
void SetMagnifierBorderColor(const wxColour& colour);
std::int32_t GetMagnifierBorderWidth();
void SetMagnifierBorderWidth(std::int32_t value);

// Reader, Audio, OCR
bool GetReaderMode();
void SetReaderMode(std::int32_t value);
wxString GetReaderDevice();
void SetReaderDevice(const wxString& device);
wxString GetReaderVoice();
void SetReaderVoice(const wxString& voice);
std::int32_t GetReaderRate();
void SetReaderRate(std::int32_t value);
std::int32_t GetReaderPitch();
void SetReaderPitch(std::int32_t value);
std::int32_t GetReaderVolume();
void SetReaderVolume(std::int32_t value);
std::int32_t GetReaderReadingMode();
void SetReaderReadingMode(std::int32_t value);
std::int32_t GetAudioDuckingMode();
void SetAudioDuckingMode(std::int32_t value);
std::int32_t GetOcrEngine();
// engine: 0 the platform's recognition ("/OCR/Windows/language"), 1 tesseract
// ("/OCR/Tesseract/language"); any other engine reads an empty text and writes nothing.
wxString GetOcrLanguage(int engine);
void SetOcrLanguage(int engine, const wxString& language);

// Reads every key of the Mon, Highlight, Text, Magnifier, Reader and Audio groups through its
// getter and writes it back through its setter, so that the file holds an explicit value for
// each, defaults and ranges applied. The root, Camera, Window, OCR and per-camera keys,
// "/Text/width" and "/Magnifier/smoothEdge" are not written.
void WriteBackAllSettings();
