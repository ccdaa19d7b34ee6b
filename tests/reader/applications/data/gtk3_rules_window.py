#!/usr/bin/python3
"""A small GTK 3 program the reading tests read for how values and states are told: a spin button
labelled "Decimal places:", an expander, a check box, a button that stays pressed, a text that
takes the focus, labelled by the "Title:" beside it, and two lists of folders whose column holds a
hidden text (zero pixels wide) beside the shown one, both with the folder's name, as a file manager's
side pane shows its rows under headings: "Folders", and "Backed up" with a check mark before it;
below them two rows of tabs, as a dialog with more tabs than fit in one row shows them: the first
row holds the tabs that did not fit and a tab without a name that it shows while the page shown is
one of the second row's.

Commands on stdin, one per line:
  focus <widget>   give the widget the keyboard focus (spin, expander, check, pin, report, folders,
                   upper, lower)
  quit
Prints "ready" once the window is shown and "done <command>" after each command."""
import os
import sys

import gi

gi.require_version("Atk", "1.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Atk, Gtk  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../support"))
from program_commands import serve_commands  # noqa: E402


def folder_list(folders, name, checks):
    """A list of the folders in `folders` whose one column shows each folder's name beside a text
    renderer holding the same name but hidden (zero pixels wide); `checks`: a column of check marks
    before it."""
    pane = Gtk.TreeView(model=folders, headers_visible=False)
    if checks:
        pane.append_column(Gtk.TreeViewColumn("", Gtk.CellRendererToggle(), active=1))
    column = Gtk.TreeViewColumn()
    heading = Gtk.CellRendererText(visible=False)
    column.pack_start(heading, False)
    column.add_attribute(heading, "text", 0)
    column.pack_start(Gtk.CellRendererPixbuf(icon_name="folder"), False)
    shown = Gtk.CellRendererText()
    column.pack_start(shown, True)
    column.add_attribute(shown, "text", 0)
    pane.append_column(column)
    pane.get_accessible().set_name(name)
    return pane


def main():
    widgets = {}
    window = Gtk.Window(title="Ondix GTK3 Rules")
    window.connect("destroy", Gtk.main_quit)
    window.set_default_size(480, 420)
    grid = Gtk.Grid(row_spacing=6, column_spacing=6)
    places = Gtk.Label(label="Decimal places:")
    spin = Gtk.SpinButton.new_with_range(0, 20, 1)
    spin.set_value(2)
    places.set_mnemonic_widget(spin)
    grid.attach(places, 0, 0, 1, 1)
    grid.attach(spin, 1, 0, 1, 1)
    widgets["spin"] = spin
    expander = Gtk.Expander(label="Details")
    expander.add(Gtk.Label(label="More about it"))
    grid.attach(expander, 0, 1, 2, 1)
    widgets["expander"] = expander
    check = Gtk.CheckButton(label="Remember me")
    grid.attach(check, 0, 2, 1, 1)
    widgets["check"] = check
    pin = Gtk.ToggleButton(label="Pin")
    grid.attach(pin, 1, 2, 1, 1)
    widgets["pin"] = pin
    title = Gtk.Label(label="Title:")
    report = Gtk.Label(label="Annual report", selectable=True)
    report.get_accessible().add_relationship(Atk.RelationType.LABELLED_BY, title.get_accessible())
    grid.attach(title, 0, 3, 1, 1)
    grid.attach(report, 1, 3, 1, 1)
    widgets["report"] = report
    folders = Gtk.ListStore(str, bool)
    for name in ("Documents", "Music", "Pictures"):
        folders.append([name, False])
    pane = folder_list(folders, "Folders", False)
    grid.attach(pane, 0, 4, 2, 1)
    widgets["folders"] = pane
    grid.attach(folder_list(folders, "Backed up", True), 0, 5, 2, 1)
    rows = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    upper = Gtk.Notebook()
    for name in ("Colours", "Fonts", "Borders", "Area", "Shadow", "Effects"):
        upper.append_page(Gtk.Box(), Gtk.Label(label=name))
    # The tab shown while the page is one of the other row's: no name, no page of its own.
    upper.append_page(Gtk.Box(), Gtk.Label(label=""))
    lower = Gtk.Notebook()
    for name in ("Layout", "Spacing", "Flow"):
        lower.append_page(Gtk.Label(label="The " + name.lower() + " page"), Gtk.Label(label=name))
    rows.pack_start(upper, False, False, 0)
    rows.pack_start(lower, True, True, 0)
    grid.attach(rows, 0, 6, 2, 1)
    widgets["upper"] = upper
    widgets["lower"] = lower
    window.add(grid)
    window.show_all()
    upper.set_current_page(6)

    serve_commands(widgets, Gtk.main_quit)
    Gtk.main()


if __name__ == "__main__":
    main()
