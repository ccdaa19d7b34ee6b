/*
 * Creates an 800 by 600 dialog with neither title nor content.
 */
#include "shell/OndixVersionInfo.h"

OndixVersionInfo::OndixVersionInfo(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxString(), wxDefaultPosition, wxSize(800, 600),
               wxDEFAULT_DIALOG_STYLE, "dialog") {}
