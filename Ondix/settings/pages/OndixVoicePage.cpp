/*
 * Edits the voice settings: reading mode, output device, ducking, voice, and rate, pitch and
 * volume. The constructor lays out the controls with the three lists still empty; LoadSettings
 * fills them, which for devices and voices needs a speech engine, and has the controller create
 * one if it has none. deviceNames and voiceIds run parallel to their lists, so OnVoiceChoice can
 * turn a chosen index into the value to store and pass on to the engine.
 */
#include "settings/pages/OndixVoicePage.h"

#include <algorithm>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "features/controller/AudioDuckingHelper.h"
#include "features/controller/ScreenFeatureController.h"
#include "platform/core/audio_ducking.h"
#include "reader/speech/OndixSpeech.h"
#include "settings/pages/OutputDeviceList.h"
#include "settings/pages/PageGroups.h"
#include "shell/config/ConfigKeys.h"
#include "shell/windows/AccessibleName.h"

namespace {

// Null when no controller is published or it holds no engine; callers then store the setting and
// leave it at that.
OndixSpeech* LiveEngine() {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    return controller ? controller->speech.load() : nullptr;
}

wxSlider* NewSlider(wxWindow* parent, int value) {
    auto* slider = new wxSlider(parent, wxID_ANY, value, 0, 100, wxDefaultPosition, wxDefaultSize,
                                wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    slider->SetTickFreq(10);
    return slider;
}

// A row of the voice-output group: caption, then the control over the rest of the row.
wxStaticText* AddRow(wxSizer* column, wxWindow* box, const wxString& caption, wxWindow* control, int around) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddSpacer(5);
    auto* label = new wxStaticText(box, wxID_ANY, caption);
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->AddSpacer(5);
    row->Add(control, 1, wxEXPAND | wxTOP | wxBOTTOM, around);
    row->AddSpacer(5);
    column->Add(row, 0, wxEXPAND);
    SetAccessibleName(control, CaptionInGroup(_("음성출력"), caption));
    // Returned so that the constructor can give the captions one width.
    return label;
}

}  // namespace

OndixVoicePage::OndixVoicePage(wxWindow* parent) : OndixSettingsPage(parent) {
    UsePageFont(16, 1000);
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    auto* modeGroup = new wxStaticBoxSizer(wxHORIZONTAL, this, _("읽기모드"));
    wxWindow* box = modeGroup->GetStaticBox();
    auto* column = new wxBoxSizer(wxVERTICAL);
    readPointerCheck = NewCheck(box, _("마우스포인터"));
    readCaretCheck = NewCheck(box, _("입력커서"));
    readFocusCheck = NewCheck(box, _("키보드포커스"));
    column->AddSpacer(16);
    column->Add(readPointerCheck, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    column->AddSpacer(10);
    column->Add(readCaretCheck, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    column->AddSpacer(10);
    column->Add(readFocusCheck, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    column->AddSpacer(16);
    modeGroup->AddSpacer(10);
    modeGroup->Add(column, 1, wxEXPAND);
    modeGroup->AddSpacer(10);
    mainSizer->Add(modeGroup, 0, wxEXPAND | wxALL, 5);
    mainSizer->AddSpacer(10);

    auto* deviceGroup = new wxStaticBoxSizer(wxVERTICAL, this, _("출력장치"));
    box = deviceGroup->GetStaticBox();
    deviceChoice = new wxChoice(box, wxID_ANY);
    duckingChoice = new wxChoice(box, wxID_ANY);
    deviceGroup->AddSpacer(16);
    deviceGroup->Add(deviceChoice, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    deviceGroup->AddSpacer(16);
    deviceGroup->Add(new wxStaticText(box, wxID_ANY, _("오디오더킹모드")), 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    deviceGroup->AddSpacer(8);
    deviceGroup->Add(duckingChoice, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    if (!platform::audioDucking()->supported()) {
        // Nothing here lowers other programs' sound: the choice is shown, disabled, with the reason.
        noDuckingLine = CreateNoticeLine(box, _("이시스템에서는다른프로그램의소리를줄이지않습니다"), 420);
        deviceGroup->AddSpacer(8);
        deviceGroup->Add(noDuckingLine, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
        duckingChoice->Disable();
    }
    deviceGroup->AddSpacer(16);
    mainSizer->Add(deviceGroup, 0, wxEXPAND | wxALL, 5);
    mainSizer->AddSpacer(10);
    SetAccessibleName(deviceChoice, _("출력장치"));
    SetAccessibleName(duckingChoice, CaptionInGroup(_("출력장치"), _("오디오더킹모드")));

    auto* outputGroup = new wxStaticBoxSizer(wxVERTICAL, this, _("음성출력"));
    box = outputGroup->GetStaticBox();
    voiceChoice = new wxChoice(box, wxID_ANY);
    rateSlider = NewSlider(box, GetReaderRate());
    pitchSlider = NewSlider(box, GetReaderPitch());
    volumeSlider = NewSlider(box, GetReaderVolume());
    outputGroup->AddSpacer(5);
    // A braced list is evaluated from left to right, so the rows are added to the group in the
    // order written here: voice, rate, pitch, volume.
    wxStaticText* captions[] = {AddRow(outputGroup, box, _("음성"), voiceChoice, 10),
                                AddRow(outputGroup, box, _("음성속도%"), rateSlider, 0),
                                AddRow(outputGroup, box, _("음성높이%"), pitchSlider, 0),
                                AddRow(outputGroup, box, _("음성크기%"), volumeSlider, 0)};
    outputGroup->AddSpacer(5);
    mainSizer->Add(outputGroup, 0, wxEXPAND | wxALL, 5);
    mainSizer->AddStretchSpacer();

    const std::int32_t mode = GetReaderReadingMode();
    readPointerCheck->SetValue(mode & 1);
    readCaretCheck->SetValue(mode & 2);
    readFocusCheck->SetValue(mode & 4);
    deviceChoice->Disable();  // empty until a load finds an engine
    voiceChoice->Disable();
    FinishLayout(mainSizer);
    // The captions as wide as the widest, in the page's font, so the four controls line up.
    int widest = 0;
    for (wxStaticText* caption : captions) {
        caption->InvalidateBestSize();
        widest = std::max(widest, caption->GetTextExtent(caption->GetLabel()).x);
    }
    // Captions 40, 90, 85 and 88 pixels wide would all get 90. The -1 leaves the height to the
    // label.
    for (wxStaticText* caption : captions) caption->SetMinSize(wxSize(widest, -1));
    // The minimum widths were set after FinishLayout, so the page is laid out once more.
    RelayoutPage();

    for (wxCheckBox* check : {readPointerCheck, readCaretCheck, readFocusCheck})
        check->Bind(wxEVT_CHECKBOX, &OndixVoicePage::OnReadingModeCheck, this);
    // One binding on the page covers the three lists; OnVoiceChoice tells them apart by the
    // event's source.
    Bind(wxEVT_CHOICE, &OndixVoicePage::OnVoiceChoice, this);
    // Only the end of a change (thumb released, key or click step done): a drag stores and speaks
    // once. Bound on the sliders: the scrolled page would take their scroll events as its own.
    for (wxSlider* slider : {rateSlider, pitchSlider, volumeSlider})
        slider->Bind(wxEVT_SCROLL_CHANGED, &OndixVoicePage::OnVoiceSlider, this);
}

// The engine comes first, then its device and voice data, then the lists, and last the enabling,
// which goes by how many items the lists hold. Without an engine the device list and voiceList
// stay as the last load left them, while the stored settings are still shown.
void OndixVoicePage::LoadSettings() {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    OndixSpeech* engine = controller ? controller->speech.load() : nullptr;
    // The controller may have no engine at this point. It is asked once to make one and the
    // pointer is read again; it can still be null, hence the second test below.
    if (controller && !engine) {
        controller->RecreateSpeech();
        engine = controller->speech.load();
    }
    wxString currentVoice;
    if (engine) {
        const wxString current = engine->GetOutputDevice();
        deviceNames = OutputDeviceNames();
        deviceChoice->Clear();
        if (!deviceNames.empty()) deviceChoice->Append(deviceNames);
        // The match is case-sensitive. If the current device is not in the list, nothing is
        // selected.
        const int found = deviceNames.Index(current, true);
        if (found != wxNOT_FOUND) deviceChoice->SetSelection(found);
        currentVoice = engine->GetCurrentVoice();
        voiceList = engine->GetVoices();
    }

    duckingChoice->Clear();
    duckingChoice->Append(GetDuckingModeLabels());
    const std::int32_t ducking = GetAudioDuckingMode();
    // The mode number doubles as the list index, so one outside the list selects nothing.
    if (ducking >= 0 && ducking < static_cast<int>(duckingChoice->GetCount())) duckingChoice->SetSelection(ducking);

    FillVoiceChoice(currentVoice);
    // An empty choice (no engine, no device) offers nothing: it is shown disabled and Tab passes it.
    deviceChoice->Enable(deviceChoice->GetCount() > 0);
    voiceChoice->Enable(voiceChoice->GetCount() > 0);

    rateSlider->SetValue(GetReaderRate());
    pitchSlider->SetValue(GetReaderPitch());
    volumeSlider->SetValue(GetReaderVolume());
    const std::int32_t mode = GetReaderReadingMode();
    readPointerCheck->SetValue(mode & 1);
    readCaretCheck->SetValue(mode & 2);
    readFocusCheck->SetValue(mode & 4);
    RelayoutPage();
}

// Elements without a text "id" cannot be chosen and are left out; one without a "name" shows its id.
void OndixVoicePage::FillVoiceChoice(const wxString& currentVoice) {
    if (!voiceList.is_array()) return;
    wxArrayString names;
    std::vector<wxString> ids;
    int selected = wxNOT_FOUND;
    for (const web::json::value& voice : voiceList.as_array()) {
        if (!voice.is_object() || !voice.has_string_field(U("id"))) continue;
        const wxString id(voice.at(U("id")).as_string());
        const wxString name = voice.has_string_field(U("name")) ? wxString(voice.at(U("name")).as_string()) : id;
        // The size before the add is the index this voice will get. If the first of three elements
        // lacks an id, the third ends up at index 1.
        if (id == currentVoice) selected = static_cast<int>(names.size());  // the last such element
        names.Add(name);
        ids.push_back(id);
    }
    // With nothing usable the old items and voiceIds are both left, so they still belong together.
    if (names.empty()) return;
    voiceChoice->Clear();
    voiceChoice->Append(names);
    voiceIds = std::move(ids);
    if (selected != wxNOT_FOUND) voiceChoice->SetSelection(selected);
}

void OndixVoicePage::OnReadingModeCheck(wxCommandEvent&) {
    // All three boxes ticked give 1 + 2 + 4 = 7, none gives 0.
    const std::int32_t mode = (readPointerCheck->GetValue() ? 1 : 0) | (readCaretCheck->GetValue() ? 2 : 0) |
                              (readFocusCheck->GetValue() ? 4 : 0);
    SetReaderReadingMode(mode);
    if (OndixSpeech* engine = LiveEngine()) engine->readingMode = mode;
}

// The setting is stored first and then passed on, so a new device or voice is kept even with no
// engine running. An index of -1 means that no item is chosen.
void OndixVoicePage::OnVoiceChoice(wxCommandEvent& event) {
    const int n = event.GetInt();
    wxObject* source = event.GetEventObject();
    if (!source || n == -1) return;
    if (source == deviceChoice) {
        // The index is checked against the array and not the list, since the array is what is read
        // next.
        if (n < 0 || n >= static_cast<int>(deviceNames.size())) return;
        const wxString name = deviceNames[n];
        SetReaderDevice(name);
        if (OndixSpeech* engine = LiveEngine()) engine->SetOutputDevice(name.ToStdWstring());
    } else if (source == duckingChoice) {
        // The index is the mode itself, in the order of GetDuckingModeLabels.
        SetAudioDuckingMode(n);
        AudioDuckingHelper::GetInstance()->Apply(n);
    } else if (source == voiceChoice) {
        if (n < 0 || n >= static_cast<int>(voiceIds.size())) return;
        // The list shows names, but the id is what is stored and what the next load compares with
        // the current voice.
        const wxString id = voiceIds[n];
        SetReaderVoice(id);
        if (OndixSpeech* engine = LiveEngine()) engine->SetCurrentVoice(id.ToStdWstring());
    }
}

// Without a published controller this returns before anything is stored, unlike the lists.
// Otherwise the slider that raised the event has its value stored and sent through the controller;
// the other two are left alone.
void OndixVoicePage::OnVoiceSlider(wxScrollEvent& event) {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller) return;
    wxObject* source = event.GetEventObject();
    if (source == rateSlider) {
        const int value = rateSlider->GetValue();
        SetReaderRate(value);
        controller->SetSpeechRate(value);
    } else if (source == pitchSlider) {
        const int value = pitchSlider->GetValue();
        SetReaderPitch(value);
        controller->SetSpeechPitch(value);
    } else if (source == volumeSlider) {
        const int value = volumeSlider->GetValue();
        SetReaderVolume(value);
        controller->SetSpeechVolume(value);
    }
}
