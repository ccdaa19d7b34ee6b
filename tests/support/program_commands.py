"""The command loop of our GTK test programs: commands on stdin, one per line, read on GLib's main
loop. "focus <widget>" gives that widget the keyboard focus; "quit", or the end of the input, ends the
program. "ready" is printed once the window is shown, "done <command>" after each command."""
import sys

from gi.repository import GLib


def serve_commands(widgets, quit, handle=None):
    """Starts reading the commands. `widgets` maps the names "focus" takes to their widgets, `quit`
    ends the main loop, `handle(command, argument)` takes the program's other commands. Called once
    the window is shown: "ready" follows a moment later, once the window is drawn."""
    def on_command(channel, condition):
        line = channel.readline().strip()
        if not line or line == "quit":
            quit()
            return False
        command, _, argument = line.partition(" ")
        if command == "focus" and argument in widgets:
            widgets[argument].grab_focus()
        elif handle is not None:
            handle(command, argument)
        print("done " + command, flush=True)
        return True

    GLib.timeout_add(300, lambda: print("ready", flush=True) and False)
    channel = GLib.IOChannel.unix_new(sys.stdin.fileno())
    GLib.io_add_watch(channel, GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP, on_command)
