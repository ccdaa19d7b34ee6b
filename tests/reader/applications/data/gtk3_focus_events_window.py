#!/usr/bin/python3
"""A small GTK 3 program whose objects tell their focus and states as some programs do, for the
focus reading tests:
  - "Start", a button (the warm-up's focus);
  - an unnamed panel that takes the focus itself and holds a label (a spreadsheet's sheet);
  - "File", a toggle button whose toggle makes a hidden, insensitive page tab tell a focus gain
    while the toggle keeps the focus;
  - "New Slide", a button that moves the focus to "Slide 2", an item whose focus only the legacy
    focus event tells;
  - a menu bar with a "View" menu whose radio menu item "Processes" tells its checked state by an
    event each time it is highlighted, while its state set never holds it.
Ctrl+K makes "content", an unnamed, childless panel standing for another process's document, tell
its focus (its toolkit focus stays where it was); Ctrl+J then moves the focus to "Start" and has the
content panel tell its focus once more, as a browser's content process does after its window's
control took the focus.
Ctrl+O opens a dialog "Open Sheet" with a "Close" button; Escape closes it and the focus goes back
where it was (the panel). Ctrl+M shows a popup menu "Context" that tells no focus; Escape hides it and
the control that has the focus tells its gain again.

Commands on stdin, one per line:
  focus <widget>   give the widget the keyboard focus (start, panel, file, legacy: the "New Slide" button)
  quit
Prints "ready" once the window is shown and "done <command>" after each command."""
import os
import sys
import warnings

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Atk", "1.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Atk, Gdk, Gtk  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../support"))
from program_commands import serve_commands  # noqa: E402


def focused_states():
    """The states of an object that takes the focus and has it."""
    states = Atk.StateSet()
    for state in (Atk.StateType.FOCUSABLE, Atk.StateType.FOCUSED, Atk.StateType.SHOWING,
                  Atk.StateType.VISIBLE, Atk.StateType.SENSITIVE, Atk.StateType.ENABLED):
        states.add_state(state)
    return states


class Slide(Atk.Object):
    """An object that holds the focus once the legacy focus event told it."""

    def __init__(self):
        super().__init__()
        self.set_role(Atk.Role.LIST_ITEM)
        self.set_name("Slide 2")

    def do_ref_state_set(self):
        return focused_states()

    def do_get_index_in_parent(self):
        return 0


class Content(Atk.Object):
    """An unnamed panel of another process that tells its focus without losing it."""

    def __init__(self):
        super().__init__()
        self.set_role(Atk.Role.PANEL)

    def do_ref_state_set(self):
        return focused_states()

    def do_get_index_in_parent(self):
        return 0


def main():
    warnings.filterwarnings("ignore", category=DeprecationWarning)  # the legacy focus event's call
    widgets = {}
    window = Gtk.Window(title="Ondix Focus Events Test")
    window.set_default_size(480, 320)
    window.connect("destroy", Gtk.main_quit)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)

    bar = Gtk.MenuBar()
    view = Gtk.MenuItem(label="View")
    menu = Gtk.Menu()
    processes = Gtk.MenuItem(label="Processes")
    processes.get_accessible().set_role(Atk.Role.RADIO_MENU_ITEM)
    # Told checked at each highlight; its state set (a plain menu item's) has no checked state.
    processes.connect("select", lambda item: item.get_accessible().notify_state_change(Atk.StateType.CHECKED, True))
    menu.append(processes)
    menu.append(Gtk.MenuItem(label="Resources"))
    view.set_submenu(menu)
    bar.append(view)
    box.pack_start(bar, False, False, 0)

    widgets["start"] = Gtk.Button(label="Start")
    box.pack_start(widgets["start"], False, False, 0)

    panel = Gtk.Box(orientation=Gtk.Orientation.HORIZONTAL)
    panel.set_can_focus(True)
    panel.get_accessible().set_role(Atk.Role.PANEL)
    panel.pack_start(Gtk.Label(label="A1"), False, False, 0)
    widgets["panel"] = panel
    box.pack_start(panel, False, False, 0)

    hidden = Gtk.Label(label="Comparison")
    hidden.get_accessible().set_role(Atk.Role.PAGE_TAB)
    hidden.set_no_show_all(True)
    hidden.set_sensitive(False)
    box.pack_start(hidden, False, False, 0)
    toggle = Gtk.ToggleButton(label="File")
    toggle.connect("toggled", lambda button: hidden.get_accessible().notify_state_change(Atk.StateType.FOCUSED, True))
    widgets["file"] = toggle
    box.pack_start(toggle, False, False, 0)

    # An object whose focus only the legacy focus event tells (no change of its focused state is):
    # "Slide 2", an item inside the panel that the command "legacy" moves to.
    slide = Slide()
    slide.set_parent(panel.get_accessible())
    legacy = Gtk.Button(label="New Slide")
    legacy.connect("clicked", lambda *args: Atk.focus_tracker_notify(slide))
    widgets["legacy"] = legacy
    box.pack_start(legacy, False, False, 0)

    content = Content()
    content.set_parent(box.get_accessible())

    def tell_content(*args):
        content.notify_state_change(Atk.StateType.FOCUSED, True)
        return True

    def start_then_content(*args):
        widgets["start"].grab_focus()
        return tell_content()

    def open_dialog(*args):
        dialog = Gtk.Dialog(title="Open Sheet", transient_for=window, modal=True)
        dialog.add_button("Close", Gtk.ResponseType.CLOSE)
        dialog.connect("response", lambda d, r: d.destroy())
        dialog.show_all()

    # A menu that tells no focus: shown by Ctrl+M, closed by Escape, after which the control that had
    # the focus tells its gain again.
    popup = Gtk.Window(type=Gtk.WindowType.POPUP)
    popup.get_accessible().set_role(Atk.Role.POPUP_MENU)
    popup.get_accessible().set_name("Context")
    popup.add(Gtk.Label(label="Copy"))
    popup.set_transient_for(window)

    def open_popup(*args):
        popup.show_all()
        return True

    def on_key(widget, event):
        if event.keyval != Gdk.KEY_Escape or not popup.get_visible():
            return False
        popup.hide()
        focus = window.get_focus()
        if focus:
            focus.get_accessible().notify_state_change(Atk.StateType.FOCUSED, True)
        return True

    window.connect("key-press-event", on_key)

    accelerators = Gtk.AccelGroup()
    key, modifiers = Gtk.accelerator_parse("<Control>o")
    accelerators.connect(key, modifiers, Gtk.AccelFlags.VISIBLE, open_dialog)
    key, modifiers = Gtk.accelerator_parse("<Control>m")
    accelerators.connect(key, modifiers, Gtk.AccelFlags.VISIBLE, open_popup)
    key, modifiers = Gtk.accelerator_parse("<Control>k")
    accelerators.connect(key, modifiers, Gtk.AccelFlags.VISIBLE, tell_content)
    key, modifiers = Gtk.accelerator_parse("<Control>j")
    accelerators.connect(key, modifiers, Gtk.AccelFlags.VISIBLE, start_then_content)
    window.add_accel_group(accelerators)

    window.add(box)
    window.show_all()

    serve_commands(widgets, Gtk.main_quit)
    Gtk.main()


if __name__ == "__main__":
    main()
