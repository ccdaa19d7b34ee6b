#!/usr/bin/python3
"""A small GTK 4 program the reading tests read for how names, roles and states are told: a list of
rows each labelled by a box that its label names (the row itself named by nothing but its class), a button
whose label sits in a box inside it, an expander, a password field, a spin button labelled
"Copies:" and a notebook of three tabs (GTK names each tab "Tab" and holds its label inside it).
Below them, a list of rows each labelled by its title and holding a switch labelled by that same title,
then a row the list tells as a combo box.

Commands on stdin, one per line:
  focus <widget>   give the widget the keyboard focus (list, home, expander, password, spin, pages)
  quit
Prints "ready" once the window is shown and "done <command>" after each command."""
import os
import sys

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import GLib, Gtk  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../support"))
from program_commands import serve_commands  # noqa: E402

# Relations are set through the builder: this GTK's bindings cannot hand a list of objects over.
ROW = """
<object class="GtkListBoxRow" id="row{n}">
  <property name="accessible-role">row</property>
  <accessibility><relation name="labelled-by">cell{n}</relation></accessibility>
  <child><object class="GtkBox" id="cell{n}">
    <property name="spacing">6</property>
    <accessibility><relation name="labelled-by">name{n}</relation></accessibility>
    <child><object class="GtkImage"><property name="icon-name">folder-symbolic</property></object></child>
    <child><object class="GtkLabel" id="name{n}"><property name="label">{text}</property></object></child>
  </object></child>
</object>"""

UI = """<interface>
<object class="GtkBox" id="box">
  <property name="orientation">vertical</property><property name="spacing">6</property>
  <child><object class="GtkListBox" id="list">{rows}</object></child>
  <child><object class="GtkButton" id="home"><child><object class="GtkBox">
    <property name="spacing">6</property>
    <child><object class="GtkImage"><property name="icon-name">user-home-symbolic</property></object></child>
    <child><object class="GtkLabel"><property name="label">Home Folder</property></object></child>
  </object></child></object></child>
  <child><object class="GtkExpander" id="expander"><property name="label">Details</property>
    <child><object class="GtkLabel"><property name="label">More about it</property></object></child>
  </object></child>
  <child><object class="GtkPasswordEntry" id="password">
    <accessibility><property name="label">Passphrase</property></accessibility>
  </object></child>
  <child><object class="GtkBox"><property name="spacing">6</property>
    <child><object class="GtkLabel" id="copies"><property name="label">Copies:</property></object></child>
    <child><object class="GtkSpinButton" id="spin">
      <property name="adjustment"><object class="GtkAdjustment">
        <property name="lower">0</property><property name="upper">20</property>
        <property name="step-increment">1</property><property name="page-increment">5</property>
        <property name="value">3</property>
      </object></property>
      <accessibility><relation name="labelled-by">copies</relation></accessibility>
    </object></child>
  </object></child>
  <child><object class="GtkNotebook" id="pages">{pages}</object></child>
</object>
</interface>"""


PAGE = """
<child><object class="GtkNotebookPage">
  <property name="child"><object class="GtkLabel"><property name="label">The {lower} page</property></object></property>
  <property name="tab"><object class="GtkLabel"><property name="label">{text}</property></object></property>
</object></child>"""


SWITCH_ROW = """
<object class="GtkListBoxRow" id="switchrow{n}">
  <accessibility><relation name="labelled-by">title{n}</relation></accessibility>
  <child><object class="GtkBox">
    <property name="spacing">6</property>
    <child><object class="GtkLabel" id="title{n}">
      <property name="label">{text}</property><property name="hexpand">1</property><property name="xalign">0</property>
    </object></child>
    <child><object class="GtkSwitch">
      <accessibility><relation name="labelled-by">title{n}</relation></accessibility>
    </object></child>
  </object></child>
</object>"""


CHOICE_ROW = """
<object class="GtkListBoxRow">
  <property name="accessible-role">combo-box</property>
  <accessibility><relation name="labelled-by">choice</relation></accessibility>
  <child><object class="GtkLabel" id="choice"><property name="label">Angle units</property></object></child>
</object>"""


def switch_rows():
    """The list of rows that hold a switch named as the row is, then a row told as a combo box."""
    rows = "".join("<child>" + SWITCH_ROW.format(n=n, text=text) + "</child>"
                   for n, text in enumerate(("Trailing zeroes", "Thousands separators")))
    rows += "<child>" + CHOICE_ROW + "</child>"
    ui = '<interface><object class="GtkListBox" id="switches">' + rows + "</object></interface>"
    return Gtk.Builder.new_from_string(ui, -1).get_object("switches")


def main():
    loop = GLib.MainLoop()
    rows = "".join("<child>" + ROW.format(n=n, text=text) + "</child>"
                   for n, text in enumerate(("Documents", "Music", "Pictures")))
    pages = "".join(PAGE.format(text=text, lower=text.lower()) for text in ("First", "Second", "Third"))
    builder = Gtk.Builder.new_from_string(UI.format(rows=rows, pages=pages), -1)
    widgets = {name: builder.get_object(name) for name in ("list", "home", "expander", "password", "spin", "pages")}
    builder.get_object("box").append(switch_rows())

    window = Gtk.Window(title="Ondix GTK4 Rules")
    window.connect("close-request", lambda *args: loop.quit() or False)
    window.set_default_size(480, 420)
    window.set_child(builder.get_object("box"))
    window.present()
    serve_commands(widgets, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
