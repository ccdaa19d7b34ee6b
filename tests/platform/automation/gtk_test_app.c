/* A small GTK3 program the accessibility tests read: entry, three-line text view, check box, list,
 * button, a label with a link, two radio buttons, a tree view with nested rows, a combo box
 * ("Colour", holding "Blue") and a menu bar with one menu (a check item, a radio item and a submenu among its items); ctrl+o opens a file chooser
 * on the home folder. Commands on stdin, one per line:
 *   focus <widget>           give the widget the keyboard focus
 *   rename <widget> [<name>] set the widget's accessible name (without a name: an empty one)
 *   settext <text>           set the entry's text
 *   editable <0|1>           make the entry editable or read-only
 *   select <start> <end>     select characters of the text view
 *   toggle                   flip the check box
 *   tellchecked              tell the check box's checked state again, unchanged (as GTK 4 does
 *                            when a control takes the focus)
 *   selectrow <index>        select a row of the list
 *   dialog                   open a modal message dialog with a question and two buttons
 *   expandtree               expand every row of the tree
 *   flood <labels>           open a window "Ondix GTK Flood" that takes no focus and, every 50 ms,
 *                            renames its labels, shows or hides half of them, and adds 50 rows to
 *                            its list and removes 50 (1,000 a second): a flood of events
 *   tellfocus                tell on the accessibility bus that the window was activated and the
 *                            check box took the focus, without taking the keyboard (what a busy
 *                            program tells late, after the user moved on)
 *   tellgain <widget>        tell on the accessibility bus that the widget took the focus, without
 *                            a window activation and without taking the keyboard (a program
 *                            behind another window that moves its own focus)
 *   longlist <rows>          open a window "Ondix GTK Long List" with a list of that many rows
 *                            ("Row 1", "Row 2", ...), its first row focused
 *   bigtree <rows> [<cols>]  open a window "Ondix GTK Big Tree" with a tree of three rows ("Group 1",
 *                            "Group 2", "Group 3"), the first expanded over that many child rows
 *                            ("Item 1", "Item 2", ...), the first row focused; with up to three
 *                            columns: Name, Size ("large" for a group, "small" for an item) and
 *                            Colour ("blue", "red")
 *   hangonkeybinding         stop (SIGSTOP to itself) the next time the button's key binding is
 *                            asked for, before answering: a program that hangs while a reader reads
 *                            the button it told focused
 *   busyonactivate <ms>      when the window is next activated, once it has told so and told its
 *                            focus, answer nothing for that long: a program still catching up
 *   tabs                     open a window "Ondix GTK Tabs" with two tabs ("General" holding the
 *                            button "Apply", "Advanced" holding "Reset"), the button focused
 *   hidetabs                 hide that window (GTK 3 asks a destroyed tab for its label as it tells
 *                            the tabs' removal, a critical warning)
 *   slowfocus <widget> <ms>  give the widget the focus, then answer nothing for that long once the
 *                            gain was told (a program busy as the focus moves on a loaded machine)
 *   quit
 * Widgets: entry, text, check, list, button, menu, radio1, radio2, tree, combo; tabs and apply while the
 * tabs' window is open. When a widget gains the
 * focus it prints
 * "focus <widget> <monotonic microseconds>"; "ready" once the window is shown. */
#include <gtk/gtk.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static GHashTable* widgets;

static gboolean on_focus_in(GtkWidget* widget, GdkEvent* event, gpointer id) {
    (void)widget;
    (void)event;
    printf("focus %s %" G_GINT64_FORMAT "\n", (const char*)id, g_get_monotonic_time());
    fflush(stdout);
    return FALSE;
}

static void add(const char* id, GtkWidget* widget) {
    g_hash_table_insert(widgets, (gpointer)id, widget);
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus_in), (gpointer)id);
}

typedef struct {
    GPtrArray* labels;
    GtkWidget* rows;
    guint tick;
} Flood;

static gboolean flood_tick(gpointer data) {
    Flood* flood = data;
    ++flood->tick;
    char name[64];
    for (guint i = 0; i < flood->labels->len; ++i) {
        GtkWidget* label = g_ptr_array_index(flood->labels, i);
        snprintf(name, sizeof name, "Line %u of tick %u", i, flood->tick);
        gtk_label_set_text(GTK_LABEL(label), name);
        if (i % 2 == flood->tick % 2) gtk_widget_show(label); else gtk_widget_hide(label);
    }
    for (int i = 0; i < 50; ++i) {
        GtkListBoxRow* oldest = gtk_list_box_get_row_at_index(GTK_LIST_BOX(flood->rows), 0);
        if (oldest && flood->tick > 1) gtk_widget_destroy(GTK_WIDGET(oldest));
        GtkWidget* row = gtk_label_new(name);
        gtk_widget_show(row);
        gtk_list_box_insert(GTK_LIST_BOX(flood->rows), row, -1);
    }
    return G_SOURCE_CONTINUE;
}

static void start_flood(int labels) {
    Flood* flood = g_new0(Flood, 1);
    flood->labels = g_ptr_array_new();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Ondix GTK Flood");
    gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 300, 300);
    GtkWidget* scroll = gtk_scrolled_window_new(NULL, NULL);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    for (int i = 0; i < labels; ++i) {
        GtkWidget* label = gtk_label_new("Line");
        g_ptr_array_add(flood->labels, label);
        gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    }
    flood->rows = gtk_list_box_new();
    gtk_box_pack_start(GTK_BOX(box), flood->rows, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(scroll), box);
    gtk_container_add(GTK_CONTAINER(window), scroll);
    gtk_widget_show_all(window);
    g_timeout_add(50, flood_tick, flood);
}

/* A long list in a window of its own. */
static void open_long_list(int rows) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Ondix GTK Long List");
    gtk_window_set_default_size(GTK_WINDOW(window), 300, 400);
    GtkWidget* scroll = gtk_scrolled_window_new(NULL, NULL);
    GtkWidget* list = gtk_list_box_new();
    atk_object_set_name(gtk_widget_get_accessible(list), "Long list");
    char name[32];
    for (int i = 1; i <= rows; ++i) {
        snprintf(name, sizeof name, "Row %d", i);
        gtk_list_box_insert(GTK_LIST_BOX(list), gtk_label_new(name), -1);
    }
    gtk_container_add(GTK_CONTAINER(scroll), list);
    gtk_container_add(GTK_CONTAINER(window), scroll);
    gtk_widget_show_all(window);
    GtkListBoxRow* first = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), 0);
    if (first) gtk_widget_grab_focus(GTK_WIDGET(first));
}

static void open_big_tree(int rows, int columns) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Ondix GTK Big Tree");
    gtk_window_set_default_size(GTK_WINDOW(window), 300, 400);
    GtkWidget* scroll = gtk_scrolled_window_new(NULL, NULL);
    GtkTreeStore* store = gtk_tree_store_new(3, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
    GtkTreeIter group, item;
    char name[32];
    for (int g = 1; g <= 3; ++g) {
        snprintf(name, sizeof name, "Group %d", g);
        gtk_tree_store_insert_with_values(store, &group, NULL, -1, 0, name, 1, "large", 2, "blue", -1);
        for (int i = 1; g == 1 && i <= rows; ++i) {
            snprintf(name, sizeof name, "Item %d", i);
            gtk_tree_store_insert_with_values(store, &item, &group, -1, 0, name, 1, "small", 2, "red", -1);
        }
    }
    GtkWidget* tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    static const char* const titles[] = {"Name", "Size", "Colour"};
    for (int c = 0; c < columns && c < 3; ++c)
        gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(tree), -1, titles[c], gtk_cell_renderer_text_new(),
                                                    "text", c, NULL);
    atk_object_set_name(gtk_widget_get_accessible(tree), "Big tree");
    GtkTreePath* first = gtk_tree_path_new_first();
    gtk_tree_view_expand_row(GTK_TREE_VIEW(tree), first, FALSE);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(tree), first, NULL, FALSE);
    gtk_tree_path_free(first);
    gtk_container_add(GTK_CONTAINER(scroll), tree);
    gtk_container_add(GTK_CONTAINER(window), scroll);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(tree);
}

/* ctrl+o opens a file chooser on the home folder (the folder of a place in its sidebar). */
static gboolean open_file_chooser(GtkAccelGroup* group, GObject* window, guint key, GdkModifierType mods, gpointer data) {
    (void)group;
    (void)key;
    (void)mods;
    (void)data;
    GtkWidget* dialog = gtk_file_chooser_dialog_new("Open File", GTK_WINDOW(window), GTK_FILE_CHOOSER_ACTION_OPEN,
                                                    "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, NULL);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), g_get_home_dir());
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), NULL);
    gtk_widget_show_all(dialog);
    return TRUE;
}

static void add_file_chooser_key(GtkWidget* window) {
    GtkAccelGroup* keys = gtk_accel_group_new();
    gtk_accel_group_connect(keys, GDK_KEY_o, GDK_CONTROL_MASK, 0, g_cclosure_new(G_CALLBACK(open_file_chooser), NULL, NULL));
    gtk_window_add_accel_group(GTK_WINDOW(window), keys);
}

/* Runs after GTK's own idle work that tells a focus gain (a lower priority): the gain is out, and
 * every question about it waits. */
static gboolean stay_busy(gpointer ms) {
    g_usleep((gulong)GPOINTER_TO_INT(ms) * 1000);
    return G_SOURCE_REMOVE;
}

static gboolean hang_armed;
static const gchar* (*keybinding_of)(AtkAction*, gint);

static const gchar* hanging_keybinding(AtkAction* action, gint i) {
    if (hang_armed) {
        hang_armed = FALSE;
        raise(SIGSTOP);
    }
    return keybinding_of(action, i);
}

/* The push button's: a reader asks for its key binding as it reads the button. */
static void arm_hang(void) {
    AtkActionIface* iface = ATK_ACTION_GET_IFACE(gtk_widget_get_accessible(g_hash_table_lookup(widgets, "button")));
    if (iface->get_keybinding != hanging_keybinding) {
        keybinding_of = iface->get_keybinding;
        iface->get_keybinding = hanging_keybinding;
    }
    hang_armed = TRUE;
}

static guint busy_ms;

static void on_active(GObject* window, GParamSpec* pspec, gpointer data) {
    (void)pspec;
    (void)data;
    if (!busy_ms || !gtk_window_is_active(GTK_WINDOW(window))) return;
    g_idle_add_full(G_PRIORITY_LOW, stay_busy, GINT_TO_POINTER((gint)busy_ms), NULL);
    busy_ms = 0;
}

/* Two tabs in a window of their own, made once and shown again. */
static void open_tabs(void) {
    GtkWidget* window = g_hash_table_lookup(widgets, "tabswindow");
    if (window) {
        gtk_widget_show_all(window);
        gtk_widget_grab_focus(g_hash_table_lookup(widgets, "apply"));
        return;
    }
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Ondix GTK Tabs");
    gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
    GtkWidget* tabs = gtk_notebook_new();
    GtkWidget* apply = gtk_button_new_with_label("Apply");
    gtk_notebook_append_page(GTK_NOTEBOOK(tabs), apply, gtk_label_new("General"));
    gtk_notebook_append_page(GTK_NOTEBOOK(tabs), gtk_button_new_with_label("Reset"), gtk_label_new("Advanced"));
    gtk_container_add(GTK_CONTAINER(window), tabs);
    add("tabs", tabs);
    add("apply", apply);
    g_hash_table_insert(widgets, "tabswindow", window);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(apply);
}

static void run_command(char* line) {
    g_strchomp(line);
    char* rest = strchr(line, ' ');
    if (rest) *rest++ = '\0';
    if (strcmp(line, "quit") == 0) {
        gtk_main_quit();
    } else if (strcmp(line, "hangonkeybinding") == 0) {
        arm_hang();
    } else if (rest && strcmp(line, "busyonactivate") == 0) {
        busy_ms = (guint)atoi(rest);
    } else if (strcmp(line, "settext") == 0) {
        gtk_entry_set_text(GTK_ENTRY(g_hash_table_lookup(widgets, "entry")), rest ? rest : "");
    } else if (rest && strcmp(line, "editable") == 0) {
        gtk_editable_set_editable(GTK_EDITABLE(g_hash_table_lookup(widgets, "entry")), atoi(rest) != 0);
    } else if (rest && strcmp(line, "select") == 0) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(g_hash_table_lookup(widgets, "text")));
        int start = 0, end = 0;
        GtkTextIter a, b;
        if (sscanf(rest, "%d %d", &start, &end) == 2) {
            gtk_text_buffer_get_iter_at_offset(buffer, &a, start);
            gtk_text_buffer_get_iter_at_offset(buffer, &b, end);
            gtk_text_buffer_select_range(buffer, &a, &b);
        }
    } else if (strcmp(line, "toggle") == 0) {
        GtkToggleButton* check = GTK_TOGGLE_BUTTON(g_hash_table_lookup(widgets, "check"));
        gtk_toggle_button_set_active(check, !gtk_toggle_button_get_active(check));
    } else if (strcmp(line, "tellchecked") == 0) {
        GtkWidget* check = g_hash_table_lookup(widgets, "check");
        atk_object_notify_state_change(gtk_widget_get_accessible(check), ATK_STATE_CHECKED,
                                       gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)));
    } else if (rest && strcmp(line, "selectrow") == 0) {
        GtkListBox* list = GTK_LIST_BOX(g_hash_table_lookup(widgets, "list"));
        gtk_list_box_select_row(list, gtk_list_box_get_row_at_index(list, atoi(rest)));
    } else if (rest && strcmp(line, "focus") == 0) {
        GtkWidget* widget = g_hash_table_lookup(widgets, rest);
        if (widget) gtk_widget_grab_focus(widget);
    } else if (rest && strcmp(line, "slowfocus") == 0) {
        char* ms = strchr(rest, ' ');
        if (ms) *ms++ = '\0';
        GtkWidget* widget = g_hash_table_lookup(widgets, rest);
        if (widget) {
            gtk_widget_grab_focus(widget);
            g_idle_add_full(G_PRIORITY_LOW, stay_busy, GINT_TO_POINTER(ms ? atoi(ms) : 0), NULL);
        }
    } else if (strcmp(line, "tabs") == 0) {
        open_tabs();
    } else if (strcmp(line, "hidetabs") == 0) {
        GtkWidget* window = g_hash_table_lookup(widgets, "tabswindow");
        if (window) gtk_widget_hide(window);
    } else if (rest && strcmp(line, "rename") == 0) {
        char* name = strchr(rest, ' ');
        if (name) *name++ = '\0';
        GtkWidget* widget = g_hash_table_lookup(widgets, rest);
        if (widget) atk_object_set_name(gtk_widget_get_accessible(widget), name ? name : "");
    } else if (strcmp(line, "tellfocus") == 0) {
        g_signal_emit_by_name(gtk_widget_get_accessible(g_hash_table_lookup(widgets, "window")), "activate");
        atk_object_notify_state_change(gtk_widget_get_accessible(g_hash_table_lookup(widgets, "check")),
                                       ATK_STATE_FOCUSED, TRUE);
    } else if (rest && strcmp(line, "tellgain") == 0) {
        GtkWidget* widget = g_hash_table_lookup(widgets, rest);
        if (widget) atk_object_notify_state_change(gtk_widget_get_accessible(widget), ATK_STATE_FOCUSED, TRUE);
    } else if (strcmp(line, "tellcursor") == 0) {
        /* The tree tells its cursor on its first cell, as a list that refreshes itself does. */
        AtkObject* tree = gtk_widget_get_accessible(g_hash_table_lookup(widgets, "tree"));
        AtkObject* cell = atk_table_ref_at(ATK_TABLE(tree), 0, 0);
        if (cell) {
            g_signal_emit_by_name(tree, "active-descendant-changed", cell);
            g_object_unref(cell);
        }
    } else if (rest && strcmp(line, "tellcellfocus") == 0) {
        /* The tree tells a row's cell focused while the focus is elsewhere, as a process list that
           refreshes itself does. */
        AtkObject* tree = gtk_widget_get_accessible(g_hash_table_lookup(widgets, "tree"));
        AtkObject* cell = atk_table_ref_at(ATK_TABLE(tree), atoi(rest), 0);
        if (cell) {
            atk_object_notify_state_change(cell, ATK_STATE_FOCUSED, TRUE);
            g_object_unref(cell);
        }
    } else if (strcmp(line, "expandtree") == 0) {
        gtk_tree_view_expand_all(GTK_TREE_VIEW(g_hash_table_lookup(widgets, "tree")));
    } else if (strcmp(line, "dialog") == 0) {
        GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(g_hash_table_lookup(widgets, "window")),
                                                   GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT,
                                                   GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "Save the changes?");
        gtk_window_set_title(GTK_WINDOW(dialog), "Question");
        g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), NULL);
        gtk_widget_show_all(dialog);
    } else if (rest && strcmp(line, "flood") == 0) {
        start_flood(atoi(rest));
    } else if (rest && strcmp(line, "longlist") == 0) {
        open_long_list(atoi(rest));
    } else if (rest && strcmp(line, "bigtree") == 0) {
        const char* columns = strchr(rest, ' ');
        open_big_tree(atoi(rest), columns ? atoi(columns + 1) : 1);
    } else if (rest && strcmp(line, "wrap") == 0) {
        /* Moves a control of the box into a new frame named "Wrapper" (a parent change). */
        GtkWidget* widget = g_hash_table_lookup(widgets, rest);
        GtkWidget* parent = widget ? gtk_widget_get_parent(widget) : NULL;
        if (parent && GTK_IS_BOX(parent)) {
            GtkWidget* frame = gtk_frame_new("Wrapper");
            atk_object_set_name(gtk_widget_get_accessible(frame), "Wrapper");
            g_object_ref(widget);
            gtk_container_remove(GTK_CONTAINER(parent), widget);
            gtk_container_add(GTK_CONTAINER(frame), widget);
            g_object_unref(widget);
            gtk_box_pack_start(GTK_BOX(parent), frame, FALSE, FALSE, 0);
            gtk_widget_show_all(frame);
        }
    }
    printf("done %s\n", line);
    fflush(stdout);
}

static gboolean on_stdin(GIOChannel* channel, GIOCondition condition, gpointer data) {
    (void)data;
    if (condition & (G_IO_HUP | G_IO_ERR)) {
        gtk_main_quit();
        return FALSE;
    }
    gchar* line = NULL;
    if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) {
        gtk_main_quit();
        return FALSE;
    }
    run_command(line);
    g_free(line);
    return TRUE;
}

int main(int argc, char** argv) {
    g_set_prgname("ondix-gtk-test");
    gtk_init(&argc, &argv);
    g_set_application_name("OndixGtkTest");
    widgets = g_hash_table_new(g_str_hash, g_str_equal);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    /* "--title T": a window told apart from another instance's. */
    gtk_window_set_title(GTK_WINDOW(window), argc > 2 && strcmp(argv[1], "--title") == 0 ? argv[2] : "Ondix GTK Test");
    gtk_window_set_default_size(GTK_WINDOW(window), 560, 640);
    g_hash_table_insert(widgets, "window", window);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_add(GTK_CONTAINER(window), box);

    GtkWidget* menubar = gtk_menu_bar_new();
    GtkWidget* fileItem = gtk_menu_item_new_with_label("File");
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label("Open"));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label("Close"));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_check_menu_item_new_with_label("Word Wrap"));
    GtkWidget* plain = gtk_radio_menu_item_new_with_label(NULL, "Plain");
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), plain);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu),
                          gtk_radio_menu_item_new_with_label_from_widget(GTK_RADIO_MENU_ITEM(plain), "Rich"));
    GtkWidget* recent = gtk_menu_item_new_with_label("Recent");
    GtkWidget* recentMenu = gtk_menu_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(recentMenu), gtk_menu_item_new_with_label("notes.txt"));
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(recent), recentMenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), recent);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(fileItem), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(menubar), fileItem);
    gtk_box_pack_start(GTK_BOX(box), menubar, FALSE, FALSE, 0);
    g_hash_table_insert(widgets, "menu", fileItem);

    GtkWidget* entry = gtk_entry_new();
    atk_object_set_name(gtk_widget_get_accessible(entry), "Entry");
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    add("entry", entry);

    GtkWidget* text = gtk_text_view_new();
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), "first line\nsecond line\nthird line", -1);
    atk_object_set_name(gtk_widget_get_accessible(text), "Notes");
    gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(text), FALSE);  // Tab moves on, as in a form
    gtk_box_pack_start(GTK_BOX(box), text, TRUE, TRUE, 0);
    add("text", text);

    GtkWidget* check = gtk_check_button_new_with_mnemonic("_Remember me");
    gtk_box_pack_start(GTK_BOX(box), check, FALSE, FALSE, 0);
    add("check", check);

    GtkWidget* list = gtk_list_box_new();
    const char* fruits[] = {"Apple", "Banana", "Cherry"};
    for (int i = 0; i < 3; ++i) gtk_list_box_insert(GTK_LIST_BOX(list), gtk_label_new(fruits[i]), -1);
    atk_object_set_name(gtk_widget_get_accessible(list), "Fruits");
    gtk_box_pack_start(GTK_BOX(box), list, FALSE, FALSE, 0);
    add("list", list);

    GtkWidget* button = gtk_button_new_with_label("Press");
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    add("button", button);

    GtkWidget* radios = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* radio1 = gtk_radio_button_new_with_label(NULL, "Small");
    GtkWidget* radio2 = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(radio1), "Large");
    gtk_box_pack_start(GTK_BOX(radios), radio1, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(radios), radio2, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), radios, FALSE, FALSE, 0);
    add("radio1", radio1);
    add("radio2", radio2);

    /* A tree of two levels: Fruit (Apple, Pear) and Vegetables (Leek). */
    GtkTreeStore* store = gtk_tree_store_new(1, G_TYPE_STRING);
    GtkTreeIter parent, child;
    gtk_tree_store_insert_with_values(store, &parent, NULL, -1, 0, "Fruit", -1);
    gtk_tree_store_insert_with_values(store, &child, &parent, -1, 0, "Apple", -1);
    gtk_tree_store_insert_with_values(store, &child, &parent, -1, 0, "Pear", -1);
    gtk_tree_store_insert_with_values(store, &parent, NULL, -1, 0, "Vegetables", -1);
    gtk_tree_store_insert_with_values(store, &child, &parent, -1, 0, "Leek", -1);
    GtkWidget* tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(tree), -1, "Food", gtk_cell_renderer_text_new(),
                                                "text", 0, NULL);
    atk_object_set_name(gtk_widget_get_accessible(tree), "Food");
    GtkTreePath* first = gtk_tree_path_new_first();
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(tree), first, NULL, FALSE);  /* Tab lands on a row */
    gtk_tree_path_free(first);
    gtk_box_pack_start(GTK_BOX(box), tree, FALSE, FALSE, 0);
    add("tree", tree);

    GtkWidget* link = gtk_label_new(NULL);
    gtk_label_set_markup(GTK_LABEL(link), "Read <a href=\"https://example.invalid/guide\">the guide</a> first");
    gtk_box_pack_start(GTK_BOX(box), link, FALSE, FALSE, 0);
    g_hash_table_insert(widgets, "link", link);

    /* A plain combo box: GTK gives its focus to the toggle button inside it. */
    GtkWidget* colours = gtk_combo_box_text_new();
    const char* colourNames[] = {"Red", "Blue", "Green"};
    for (int i = 0; i < 3; ++i) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(colours), colourNames[i]);
    gtk_combo_box_set_active(GTK_COMBO_BOX(colours), 1);
    atk_object_set_name(gtk_widget_get_accessible(colours), "Colour");
    gtk_box_pack_start(GTK_BOX(box), colours, FALSE, FALSE, 0);
    g_hash_table_insert(widgets, "combo", colours);

    add_file_chooser_key(window);
    g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active), NULL);

    GIOChannel* in = g_io_channel_unix_new(0);
    g_io_add_watch(in, G_IO_IN | G_IO_HUP | G_IO_ERR, on_stdin, NULL);

    gtk_widget_show_all(window);
    printf("ready\n");
    fflush(stdout);
    gtk_main();
    return 0;
}
