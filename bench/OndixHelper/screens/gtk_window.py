# A GTK window for a screenshot: "editor" (a text view holding the lines, with a menu bar),
# "dialog" (a question with three buttons) or "web" (a web page in a WebKit view). Run with the
# system python3 (python3-gi).
import html
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Pango  # noqa: E402

from texts import TEXTS  # noqa: E402


def editor(t, title):
    win = Gtk.Window(title=title)
    win.set_default_size(900, 420)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    bar = Gtk.MenuBar()
    for name in ("File", "Edit", "View", "Help"):
        bar.append(Gtk.MenuItem(label=name))
    box.pack_start(bar, False, False, 0)
    view = Gtk.TextView()
    view.set_left_margin(8)
    view.modify_font(Pango.FontDescription(t["font"] + " 11"))
    view.get_buffer().set_text("\n".join(t["lines"]) + "\n")
    box.pack_start(view, True, True, 0)
    win.add(box)
    return win


def dialog(t, title):
    win = Gtk.Window(title=title)
    win.set_default_size(520, 160)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=12)
    box.set_border_width(16)
    head = Gtk.Label()
    head.set_markup("<b>" + t["title"] + "</b>")
    head.set_xalign(0)
    box.pack_start(head, False, False, 0)
    body = Gtk.Label(label=t["question"])
    body.set_line_wrap(True)
    body.set_max_width_chars(50)
    body.set_xalign(0)
    box.pack_start(body, False, False, 0)
    buttons = Gtk.Box(spacing=8)
    for label in t["buttons"]:
        buttons.pack_end(Gtk.Button(label=label), False, False, 0)
    box.pack_end(buttons, False, False, 0)
    win.add(box)
    return win


def web(t, title):
    gi.require_version("WebKit2", "4.0")
    from gi.repository import WebKit2

    win = Gtk.Window(title=title)
    win.set_default_size(1000, 480)
    view = WebKit2.WebView()
    items = "".join("<li>%s</li>" % html.escape(line) for line in t["lines"][3:])
    paragraphs = "".join("<p>%s</p>" % html.escape(line) for line in t["lines"][:3])
    view.load_html('<html><head><meta charset="utf-8"></head>'
                   "<body style=\"font-family: '%s'; font-size: 15px\">"
                   "<h1>%s</h1>%s<ul>%s</ul></body></html>"
                   % (t["font"], html.escape(t["heading"]), paragraphs, items), None)
    win.add(view)
    return win


def main():
    kind, lang, title = sys.argv[1], sys.argv[2], sys.argv[3]
    t = TEXTS[lang]
    settings = Gtk.Settings.get_default()
    settings.set_property("gtk-font-name", t["font"] + " 10")
    win = {"editor": editor, "dialog": dialog, "web": web}[kind](t, title)
    win.connect("destroy", Gtk.main_quit)
    win.show_all()
    Gtk.main()


main()
