# A window "Ondix Cover" full of lines "Cover words Cover words ..." that takes no focus
# (neither as it is shown nor on a click): laid over another window, it hides that window while the
# other keeps the keyboard. Usage: cover_window.py WIDTH HEIGHT. Prints "ready" once shown.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

width, height = int(sys.argv[1]), int(sys.argv[2])
window = Gtk.Window(title="Ondix Cover")
window.set_accept_focus(False)
window.set_focus_on_map(False)
window.set_default_size(width, height)
# Lines of words close together: whatever strip of the window a capture takes holds a whole line.
line = " ".join(["Cover words"] * max(1, width // 90))
label = Gtk.Label(label="\n".join([line] * max(1, height // 14)), xalign=0, yalign=0)
window.add(label)
window.connect("destroy", Gtk.main_quit)


def shown(*_):
    print("ready", flush=True)
    return False


window.connect("map-event", shown)
window.show_all()
Gtk.main()
