#!/usr/bin/python3
"""A small GTK 4 program the reading tests read: two buttons, a check box, an entry holding "15", a
menu button showing only an icon (its tooltip says what it does), two toggle buttons (one with a label,
one showing only an icon, pressed), and a text view of several lines.

Commands on stdin, one per line:
  focus <widget>   give the widget the keyboard focus (basic, cancel, check, entry, menu, bold, search,
                   text)
  label <widget> <text>   give the widget that accessible label (GTK tells it as a name change)
  busy-after <key> <seconds>   after each press of that key (a GDK key name) in the text view, the
                   program answers nothing for that long, as a busy program on a loaded machine
  quit
Prints "ready" once the window is shown, "done <command>" after each command and
"focus <widget> <monotonic microseconds>" when a widget gains the focus."""
import os
import sys
import time

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../support"))
from program_commands import serve_commands  # noqa: E402

TEXT = "First line of the text\nSecond line\nThird line\n"


def main():
    loop = GLib.MainLoop()
    widgets = {}
    busy_after = {}  # key value -> seconds the program is busy after its press in the text view

    def handle(command, argument):
        if command == "label":
            widget, _, text = argument.partition(" ")
            if widget in widgets:
                widgets[widget].update_property([Gtk.AccessibleProperty.LABEL], [text])
        elif command == "busy-after":
            key, _, seconds = argument.partition(" ")
            busy_after[Gdk.keyval_from_name(key)] = float(seconds)

    def show():
        window = Gtk.Window(title="Ondix GTK4 Test")
        window.connect("close-request", lambda *args: loop.quit() or False)
        window.set_default_size(520, 420)
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
        row = Gtk.Box(orientation=Gtk.Orientation.HORIZONTAL, spacing=6)
        widgets["basic"] = Gtk.Button(label="Basic")
        widgets["cancel"] = Gtk.Button(label="Cancel")
        widgets["check"] = Gtk.CheckButton(label="Remember")
        for name in ("basic", "cancel", "check"):
            row.append(widgets[name])
        menu = Gtk.MenuButton(icon_name="open-menu-symbolic", tooltip_text="Main Menu")
        menu.set_menu_model(Gtk.Builder.new_from_string(
            "<interface><menu id='m'><section><item><attribute name='label'>About</attribute>"
            "<attribute name='action'>app.about</attribute></item></section></menu></interface>", -1)
            .get_object("m"))
        widgets["menu"] = menu
        row.append(menu)
        box.append(row)
        entry = Gtk.Entry(text="15")
        entry.update_property([Gtk.AccessibleProperty.LABEL], ["Count"])
        widgets["entry"] = entry
        box.append(entry)
        toggles = Gtk.Box(orientation=Gtk.Orientation.HORIZONTAL, spacing=6)
        widgets["bold"] = Gtk.ToggleButton(label="Bold")
        widgets["search"] = Gtk.ToggleButton(icon_name="edit-find-symbolic", tooltip_text="Search", active=True)
        toggles.append(widgets["bold"])
        toggles.append(widgets["search"])
        box.append(toggles)
        view = Gtk.TextView()
        view.get_buffer().set_text(TEXT)
        view.set_vexpand(True)
        widgets["text"] = view

        def busy(seconds):
            time.sleep(seconds)
            return False

        # The key moves the caret (and GTK tells it) first; the busy spell follows on the main loop.
        def on_key(controller, keyval, code, state):
            if keyval in busy_after:
                GLib.idle_add(busy, busy_after[keyval], priority=GLib.PRIORITY_HIGH)
            return False  # the text view handles the key as usual

        keys = Gtk.EventControllerKey()
        keys.connect("key-pressed", on_key)
        view.add_controller(keys)
        box.append(view)
        for name, widget in widgets.items():
            watch = Gtk.EventControllerFocus()
            watch.connect("enter", lambda controller, name=name: print(
                "focus %s %d" % (name, time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000), flush=True))
            widget.add_controller(watch)
        window.set_child(box)
        window.present()

    show()
    serve_commands(widgets, loop.quit, handle)
    loop.run()


if __name__ == "__main__":
    main()
