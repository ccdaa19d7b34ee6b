#include "settings/pages/PageGroups.h"

#include <algorithm>
#include <vector>

#include <wx/checkbox.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <gtk/gtk.h>

wxCheckBox* NewCheck(wxWindow* parent, const wxString& label) {
    return new wxCheckBox(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                          "check");
}

wxStaticBoxSizer* CheckGroup(wxWindow* page, const wxString& label, std::initializer_list<wxString> labels,
                             std::initializer_list<wxCheckBox**> members) {
    auto* group = new wxStaticBoxSizer(wxHORIZONTAL, page, label);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(10);
    auto member = members.begin();
    bool first = true;
    for (const wxString& text : labels) {
        if (!first) column->AddSpacer(8);
        first = false;
        **member = NewCheck(group->GetStaticBox(), text);
        column->Add(**member, 0);
        ++member;
    }
    column->AddSpacer(10);
    group->AddSpacer(10);
    group->Add(column, 1, wxEXPAND);
    group->AddSpacer(10);
    return group;
}

namespace {
// The toolkit's grid keeps its children newest first, and the accessibility tree lists a
// container's children in that order: a radio group's last choice would come first there. Taken
// out and put back, each in its cell, from the last on the screen to the first, the buttons end up
// listed in screen order. What the group shows and which choice it holds stay as they were.
void ListButtonsInScreenOrder(wxRadioBox* group) {
    GtkWidget* frame = group->GetHandle();
    GtkWidget* grid = frame && GTK_IS_BIN(frame) ? gtk_bin_get_child(GTK_BIN(frame)) : nullptr;
    if (!grid || !GTK_IS_GRID(grid)) return;
    struct Cell {
        GtkWidget* button;
        int left, top, width, height;
    };
    std::vector<Cell> cells;
    GList* children = gtk_container_get_children(GTK_CONTAINER(grid));
    for (GList* child = children; child; child = child->next) {
        Cell cell{GTK_WIDGET(child->data), 0, 0, 1, 1};
        gtk_container_child_get(GTK_CONTAINER(grid), cell.button, "left-attach", &cell.left, "top-attach", &cell.top,
                                "width", &cell.width, "height", &cell.height, nullptr);
        cells.push_back(cell);
    }
    g_list_free(children);
    std::stable_sort(cells.begin(), cells.end(),
                     [](const Cell& a, const Cell& b) { return a.top != b.top ? a.top > b.top : a.left > b.left; });
    for (const Cell& cell : cells) {
        g_object_ref(cell.button);
        gtk_container_remove(GTK_CONTAINER(grid), cell.button);
    }
    for (const Cell& cell : cells) {
        gtk_grid_attach(GTK_GRID(grid), cell.button, cell.left, cell.top, cell.width, cell.height);
        g_object_unref(cell.button);
    }
}
}  // namespace

wxRadioBox* NewRadioGroup(wxWindow* parent, const wxString& label, std::initializer_list<wxString> choices,
                          int columns) {
    const std::vector<wxString> texts(choices);
    auto* group = new wxRadioBox(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize,
                                 static_cast<int>(texts.size()), texts.data(), columns, wxRA_SPECIFY_COLS);
    ListButtonsInScreenOrder(group);
    return group;
}
