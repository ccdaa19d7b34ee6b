#!/usr/bin/python3
"""A small Qt program the reading tests read, the same controls as the GTK3 test program: an entry,
a check box, two radio buttons, a list, a tree with nested rows, a button and a menu bar with one
menu (a check item, two radio items and a submenu among its items); then a combo box labelled
"Size:", a button with a rich-text tool tip, a button whose name holds object replacement
characters, a nameless box that takes the focus and two pages on tabs, each with a check box.

Runs on Qt 5 or Qt 6: the first argument is 5 or 6. Commands on stdin, one per line:
  focus <widget>   give the widget the keyboard focus (entry, check, radio1, radio2, list, tree, button,
                   combo, tip, objects, pad, tabs)
  slowfocus <widget> <ms>
                   give the widget the focus, then answer nothing for that long (a busy program)
  settext <text>   set the entry's text
  dialog           open a modal question box with two buttons
  askname          open a dialog that asks for a folder's name
  quit
Prints "ready" once the window is shown and "focus <widget> <monotonic microseconds>" when a widget
gains the focus."""
import sys
import time

if sys.argv[1:2] == ["6"]:
    from PyQt6 import QtCore, QtWidgets
    from PyQt6.QtGui import QAction, QActionGroup
else:
    from PyQt5 import QtCore, QtWidgets
    from PyQt5.QtWidgets import QAction, QActionGroup


class FocusReporter(QtCore.QObject):
    def __init__(self, names):
        super().__init__()
        self.names = names

    def eventFilter(self, watched, event):
        if event.type() == QtCore.QEvent.Type.FocusIn and watched in self.names:
            print("focus %s %d" % (self.names[watched], time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000), flush=True)
        return False


def main():
    app = QtWidgets.QApplication(sys.argv[:1])
    window = QtWidgets.QMainWindow()
    window.setWindowTitle("Ondix Qt Test")
    menu = window.menuBar().addMenu("&File")
    menu.addAction("Open")
    menu.addAction("Close")
    wrap = QAction("Word Wrap", window)
    wrap.setCheckable(True)
    menu.addAction(wrap)
    group = QActionGroup(window)
    for index, name in enumerate(["Plain", "Rich"]):
        action = QAction(name, window)
        action.setCheckable(True)
        action.setChecked(index == 0)
        group.addAction(action)
        menu.addAction(action)
    recent = menu.addMenu("Recent")
    recent.addAction("notes.txt")

    central = QtWidgets.QWidget()
    layout = QtWidgets.QVBoxLayout(central)
    widgets = {}
    entry = QtWidgets.QLineEdit()
    entry.setAccessibleName("Entry")
    widgets["entry"] = entry
    widgets["check"] = QtWidgets.QCheckBox("Remember me")
    widgets["radio1"] = QtWidgets.QRadioButton("Small")
    widgets["radio2"] = QtWidgets.QRadioButton("Large")
    widgets["radio1"].setChecked(True)
    radios = QtWidgets.QWidget()
    radioLayout = QtWidgets.QHBoxLayout(radios)
    radioLayout.addWidget(widgets["radio1"])
    radioLayout.addWidget(widgets["radio2"])
    fruits = QtWidgets.QListWidget()
    fruits.setAccessibleName("Fruits")
    fruits.addItems(["Apple", "Banana", "Cherry"])
    widgets["list"] = fruits
    tree = QtWidgets.QTreeWidget()
    tree.setAccessibleName("Food")
    tree.setHeaderLabels(["Food"])
    for parent, children in [("Fruit", ["Apple", "Pear"]), ("Vegetables", ["Leek"])]:
        item = QtWidgets.QTreeWidgetItem([parent])
        for child in children:
            item.addChild(QtWidgets.QTreeWidgetItem([child]))
        tree.addTopLevelItem(item)
    widgets["tree"] = tree
    widgets["button"] = QtWidgets.QPushButton("Press")
    # A combo box named by the label beside it (its buddy: the labelled-by relation).
    sizes = QtWidgets.QComboBox()
    sizes.addItems(["Small", "Medium", "Large"])
    sizes.setCurrentIndex(1)
    sizeLabel = QtWidgets.QLabel("Size:")
    sizeLabel.setBuddy(sizes)
    widgets["combo"] = sizes
    # A button whose tool tip is rich text.
    tip = QtWidgets.QPushButton("Position")
    tip.setToolTip("<p style='white-space:pre'>Enforcing a window position &amp; size</p>")
    widgets["tip"] = tip
    # A button whose name holds object replacement characters, as a web page's text does.
    widgets["objects"] = QtWidgets.QPushButton("Gallery")
    widgets["objects"].setAccessibleName("\ufffc\ufffc Gallery \ufffc")
    # A nameless box that takes the focus and exposes nothing else, as qterminal's terminal does.
    pad = QtWidgets.QWidget()
    pad.setFocusPolicy(QtCore.Qt.FocusPolicy.StrongFocus)
    pad.setMinimumHeight(30)
    widgets["pad"] = pad
    # Two pages on tabs: the tab bar takes the focus itself (Qt names it by its shown tab).
    pages = QtWidgets.QTabWidget()
    for name in ["Colours", "Fonts"]:
        page = QtWidgets.QWidget()
        QtWidgets.QVBoxLayout(page).addWidget(QtWidgets.QCheckBox(name + " option"))
        pages.addTab(page, name)
    widgets["tabs"] = pages.tabBar()
    for name in ["entry", "check"]:
        layout.addWidget(widgets[name])
    layout.addWidget(radios)
    for name in ["list", "tree", "button"]:
        layout.addWidget(widgets[name])
    sizeRow = QtWidgets.QWidget()
    sizeLayout = QtWidgets.QHBoxLayout(sizeRow)
    sizeLayout.addWidget(sizeLabel)
    sizeLayout.addWidget(sizes)
    layout.addWidget(sizeRow)
    for name in ["tip", "objects", "pad"]:
        layout.addWidget(widgets[name])
    layout.addWidget(pages)
    window.setCentralWidget(central)
    window.resize(560, 760)

    reporter = FocusReporter({w: n for n, w in widgets.items()})
    for w in widgets.values():
        w.installEventFilter(reporter)

    def ask():
        box = QtWidgets.QMessageBox(window)
        box.setWindowTitle("Question")
        box.setText("Save the changes?")
        box.setIcon(QtWidgets.QMessageBox.Icon.Question)
        box.setStandardButtons(QtWidgets.QMessageBox.StandardButton.Yes | QtWidgets.QMessageBox.StandardButton.No)
        box.setModal(True)
        box.show()

    def askName():
        box = QtWidgets.QInputDialog(window)
        box.setWindowTitle("Create Folder")
        box.setLabelText("Name of the new folder:")
        box.setModal(True)
        box.show()

    def command():
        line = sys.stdin.readline()
        if not line:
            app.quit()
            return
        words = line.split()
        if words[:1] == ["quit"]:
            app.quit()
        elif words[:1] == ["dialog"]:
            ask()
        elif words[:1] == ["askname"]:
            askName()
        elif words[:1] == ["settext"]:
            entry.setText(line.rstrip("\n").split(" ", 1)[1] if " " in line.rstrip("\n") else "")
        elif words[:1] == ["focus"] and len(words) > 1 and words[1] in widgets:
            widgets[words[1]].setFocus()
        elif words[:1] == ["slowfocus"] and len(words) > 2 and words[1] in widgets:
            # The gain is told as the focus moves; the program's accessibility calls wait meanwhile.
            widgets[words[1]].setFocus()
            time.sleep(int(words[2]) / 1000)
        print("done %s" % (words[0] if words else ""), flush=True)

    notifier = QtCore.QSocketNotifier(sys.stdin.fileno(), QtCore.QSocketNotifier.Type.Read)
    notifier.activated.connect(command)
    window.show()
    QtCore.QTimer.singleShot(0, lambda: print("ready", flush=True))
    return app.exec()


if __name__ == "__main__":
    sys.exit(main())
