#!/usr/bin/python3
"""A small Qt program the reading tests read for how names, roles and states are told: a spin box
labelled "Prefetch distance:", a password field labelled "Password:", a check box, a button that
stays pressed, a list of entries shown as a tree without levels, and a dock named "Search" holding an
unnamed text field.

Runs on Qt 5 or Qt 6: the first argument is 5 or 6. Commands on stdin, one per line:
  focus <widget>   give the widget the keyboard focus (spin, password, check, pin, entries, find)
  quit
Prints "ready" once the window is shown and "done <command>" after each command."""
import sys

if sys.argv[1:2] == ["6"]:
    from PyQt6 import QtCore, QtWidgets
    Password = QtWidgets.QLineEdit.EchoMode.Password
    Right = QtCore.Qt.DockWidgetArea.RightDockWidgetArea
else:
    from PyQt5 import QtCore, QtWidgets
    Password = QtWidgets.QLineEdit.Password
    Right = QtCore.Qt.RightDockWidgetArea


def main():
    app = QtWidgets.QApplication(sys.argv[:1])
    window = QtWidgets.QMainWindow()
    window.setWindowTitle("Ondix Qt Rules")
    central = QtWidgets.QWidget()
    form = QtWidgets.QFormLayout(central)
    widgets = {}
    spin = QtWidgets.QSpinBox()
    spin.setRange(0, 20)
    spin.setValue(3)
    widgets["spin"] = spin
    form.addRow("Prefetch distance:", spin)
    password = QtWidgets.QLineEdit()
    password.setEchoMode(Password)
    widgets["password"] = password
    form.addRow("Password:", password)
    check = QtWidgets.QCheckBox("Remember me")
    widgets["check"] = check
    form.addRow(check)
    pin = QtWidgets.QPushButton("Pin")
    pin.setCheckable(True)
    widgets["pin"] = pin
    form.addRow(pin)
    entries = QtWidgets.QTreeWidget()
    entries.setHeaderLabels(["Title"])
    entries.setRootIsDecorated(False)
    for title in ("Email", "Bank", "Forum"):
        entries.addTopLevelItem(QtWidgets.QTreeWidgetItem([title]))
    entries.setCurrentItem(entries.topLevelItem(0))
    widgets["entries"] = entries
    form.addRow(entries)
    window.setCentralWidget(central)
    dock = QtWidgets.QDockWidget("Search", window)
    dock.setFeatures(QtWidgets.QDockWidget.DockWidgetFeature.NoDockWidgetFeatures)
    find = QtWidgets.QLineEdit()
    widgets["find"] = find
    dock.setWidget(find)
    window.addDockWidget(Right, dock)
    window.resize(520, 320)
    window.show()

    def on_command():
        line = sys.stdin.readline().strip()
        if not line or line == "quit":
            app.quit()
            return
        command, _, argument = line.partition(" ")
        if command == "focus" and argument in widgets:
            window.activateWindow()
            widgets[argument].setFocus()
        print("done " + command, flush=True)

    notifier = QtCore.QSocketNotifier(sys.stdin.fileno(), QtCore.QSocketNotifier.Type.Read)
    notifier.activated.connect(on_command)
    QtCore.QTimer.singleShot(300, lambda: print("ready", flush=True))
    app.exec() if hasattr(app, "exec") else app.exec_()


if __name__ == "__main__":
    main()
