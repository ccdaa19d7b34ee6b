# Makes screenshots of real application windows showing the texts of texts.py: a terminal (xterm),
# a GTK text editor, a GTK dialog and a web page (WebKit), in English, Spanish, Korean and
# Vietnamese. For each picture NAME.png it writes NAME.txt with the text that the window shows.
# Run under an X server with the system python3:
#   xvfb-run -a -s "-screen 0 1280x800x24" /usr/bin/python3 make_screens.py OUT_DIR
import os
import subprocess
import sys
import tempfile
import time

from texts import TEXTS

HERE = os.path.dirname(os.path.abspath(__file__))


def window_id(title, timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"],
                               capture_output=True, text=True).stdout.split()
        if found:
            return found[-1]
        time.sleep(0.2)
    raise RuntimeError("no window " + title)


def capture(title, out, settle=1.0):
    wid = window_id(title)
    time.sleep(settle)  # let the window draw its contents
    subprocess.run(["import", "-window", wid, out], check=True)


def terminal(lang, t, work, out):
    text = os.path.join(work, "lines.txt")
    with open(text, "w", encoding="utf-8") as f:
        f.write("\n".join(t["lines"]) + "\n")
    title = "term-" + lang
    proc = subprocess.Popen(["xterm", "-u8", "-fa", "DejaVu Sans Mono", "-fd", t["mono"], "-fs", "11", "-geometry", "96x12",
                             "-T", title, "-e", "sh", "-c", "cat '%s'; sleep 60" % text],
                            env=dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8"))
    try:
        capture(title, out)
    finally:
        proc.kill()
    return t["lines"]


def gtk(kind, lang, t, out):
    title = kind + "-" + lang
    proc = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "gtk_window.py"), kind, lang, title],
                            env=dict(os.environ, LANG="C.UTF-8", NO_AT_BRIDGE="1"))
    try:
        capture(title, out, settle=3.0 if kind == "web" else 1.0)  # WebKit renders in its own process
    finally:
        proc.kill()
    if kind == "editor":
        return t["lines"]
    if kind == "web":
        return [t["heading"]] + t["lines"]
    return [t["title"], t["question"]] + t["buttons"]


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for lang, t in TEXTS.items():
            for app in ("terminal", "editor", "dialog", "web"):
                name = os.path.join(out_dir, "%s-%s" % (app, lang))
                png = name + ".png"
                if app == "terminal":
                    shown = terminal(lang, t, work, png)
                else:
                    shown = gtk(app, lang, t, png)
                with open(name + ".txt", "w", encoding="utf-8") as f:
                    f.write("\n".join(shown) + "\n")
                print(png)


main()
