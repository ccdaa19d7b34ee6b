// A small GTK 4 program in gjs the reading tests read: a list of three rows of a class registered
// here, whose type name ("Gjs_CategoryRow") GTK gives as the name of a row that has none.
imports.gi.versions.Gtk = '4.0';
const {GObject, Gtk, GLib} = imports.gi;

const CategoryRow = GObject.registerClass(class CategoryRow extends Gtk.ListBoxRow {
    _init(text) {
        super._init({accessible_role: Gtk.AccessibleRole.ROW});
        this.set_child(new Gtk.Label({label: text, xalign: 0}));
    }
});

Gtk.init();
const loop = GLib.MainLoop.new(null, false);
const window = new Gtk.Window({title: 'Ondix Gjs Test', default_width: 400, default_height: 300});
const list = new Gtk.ListBox();
for (const text of ['Emoji', 'Letters', 'Symbols'])
    list.append(new CategoryRow(text));
window.set_child(list);
window.connect('close-request', () => {
    loop.quit();
    return false;
});
window.present();
loop.run();
