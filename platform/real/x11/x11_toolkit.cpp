#include "platform/real/x11/x11_toolkit.h"

#include <dlfcn.h>

namespace platform {

namespace {

// The toolkit functions used here.
struct ToolkitFunctions {
    void* (*widgetGetToplevel)(void*) = nullptr;
    void (*widgetRealize)(void*) = nullptr;
    void* (*widgetGetWindow)(void*) = nullptr;
    unsigned long (*x11WindowGetXid)(void*) = nullptr;
    unsigned long (*x11WindowGetType)() = nullptr;
    int (*typeCheckInstanceIsA)(void*, unsigned long) = nullptr;
    void* (*displayGetDefault)() = nullptr;
    void (*displayFlush)(void*) = nullptr;
    void* (*x11WindowLookupForDisplay)(void*, unsigned long) = nullptr;
    void (*windowGetUserData)(void*, void**) = nullptr;
    void (*widgetInputShapeCombineRegion)(void*, const void*) = nullptr;
    void (*windowSetOverrideRedirect)(void*, int) = nullptr;
    unsigned long (*signalConnectData)(void*, const char*, void (*)(), void*, void (*)(void*, void*), int) = nullptr;
    void (*objectSetData)(void*, const char*, void*) = nullptr;
    void* (*objectGetData)(void*, const char*) = nullptr;
    void* (*regionCreate)() = nullptr;
    void (*regionDestroy)(void*) = nullptr;

    static const ToolkitFunctions& get() {
        static ToolkitFunctions f = [] {
            ToolkitFunctions t;
            find(t.widgetGetToplevel, "gtk_widget_get_toplevel");
            find(t.widgetRealize, "gtk_widget_realize");
            find(t.widgetGetWindow, "gtk_widget_get_window");
            find(t.x11WindowGetXid, "gdk_x11_window_get_xid");
            find(t.x11WindowGetType, "gdk_x11_window_get_type");
            find(t.typeCheckInstanceIsA, "g_type_check_instance_is_a");
            find(t.displayGetDefault, "gdk_display_get_default");
            find(t.displayFlush, "gdk_display_flush");
            find(t.x11WindowLookupForDisplay, "gdk_x11_window_lookup_for_display");
            find(t.windowGetUserData, "gdk_window_get_user_data");
            find(t.widgetInputShapeCombineRegion, "gtk_widget_input_shape_combine_region");
            find(t.windowSetOverrideRedirect, "gdk_window_set_override_redirect");
            find(t.signalConnectData, "g_signal_connect_data");
            find(t.objectSetData, "g_object_set_data");
            find(t.objectGetData, "g_object_get_data");
            find(t.regionCreate, "cairo_region_create");
            find(t.regionDestroy, "cairo_region_destroy");
            return t;
        }();
        return f;
    }
    template <class F>
    static void find(F& function, const char* name) {
        function = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
    }
    bool haveHandles() const {
        return widgetGetToplevel && widgetRealize && widgetGetWindow && x11WindowGetXid && x11WindowGetType &&
               typeCheckInstanceIsA;
    }

    // The toolkit's own record of one of our windows (null for a window the toolkit does not
    // know, or without a toolkit). The toolkit keeps the properties set through it, where it would
    // put its own back over ones set behind its back (the input region, for one).
    void* toolkitWindowOf(unsigned long xid) const {
        if (!displayGetDefault || !x11WindowLookupForDisplay) return nullptr;
        void* display = displayGetDefault();
        return display ? x11WindowLookupForDisplay(display, xid) : nullptr;
    }
    // Sends what the toolkit has queued for the server, so that a change is in force on return.
    void flush() const {
        if (displayGetDefault && displayFlush) {
            if (void* display = displayGetDefault()) displayFlush(display);
        }
    }

    bool canShapeWidgets() const {
        return widgetInputShapeCombineRegion && regionCreate && regionDestroy && signalConnectData && objectSetData &&
               objectGetData;
    }

    // The toolkit widget that owns one of our windows; null when there is none.
    void* widgetOf(unsigned long xid) const {
        void* window = toolkitWindowOf(xid);
        void* widget = nullptr;
        if (window && windowGetUserData) windowGetUserData(window, &widget);
        return widget;
    }
};

// Click-through for one of our toolkit windows. The widget keeps the empty input region, so the
// toolkit's own updates of the region keep it too; but when the window is first shown the toolkit
// realizes the child widgets, and each resets the input region of the native window. The region is
// therefore set again each time the window has been mapped.
constexpr const char* kClickThroughKey = "ondix-click-through";
constexpr const char* kMapHookKey = "ondix-click-through-hooked";
constexpr int kConnectAfter = 1;

void applyToolkitClickThrough(void* widget) {
    const ToolkitFunctions& gtk = ToolkitFunctions::get();
    if (gtk.objectGetData(widget, kClickThroughKey)) {
        void* empty = gtk.regionCreate();
        gtk.widgetInputShapeCombineRegion(widget, empty);
        gtk.regionDestroy(empty);
    } else {
        gtk.widgetInputShapeCombineRegion(widget, nullptr);
    }
    gtk.flush();
}

void onToolkitWindowMapped(void* widget, void*) { applyToolkitClickThrough(widget); }

void setToolkitClickThrough(void* widget, bool clickThrough) {
    const ToolkitFunctions& gtk = ToolkitFunctions::get();
    gtk.objectSetData(widget, kClickThroughKey, clickThrough ? widget : nullptr);
    if (!gtk.objectGetData(widget, kMapHookKey)) {
        gtk.signalConnectData(widget, "map", reinterpret_cast<void (*)()>(&onToolkitWindowMapped), nullptr, nullptr,
                              kConnectAfter);
        gtk.objectSetData(widget, kMapHookKey, widget);
    }
    applyToolkitClickThrough(widget);
}

}  // namespace

unsigned long toolkitNativeWindow(void* widget) {
    if (!widget) return 0;
    const ToolkitFunctions& gtk = ToolkitFunctions::get();
    if (!gtk.haveHandles()) return 0;
    void* top = gtk.widgetGetToplevel(widget);
    if (!top) return 0;
    gtk.widgetRealize(top);  // makes the native window when it does not exist yet
    void* gdkWindow = gtk.widgetGetWindow(top);
    if (!gdkWindow || !gtk.typeCheckInstanceIsA(gdkWindow, gtk.x11WindowGetType())) return 0;
    return gtk.x11WindowGetXid(gdkWindow);
}

bool toolkitSetOverrideRedirect(unsigned long window) {
    const ToolkitFunctions& gtk = ToolkitFunctions::get();
    void* own = gtk.toolkitWindowOf(window);
    if (!own || !gtk.windowSetOverrideRedirect) return false;
    gtk.windowSetOverrideRedirect(own, 1);
    gtk.flush();
    return true;
}

bool toolkitSetClickThrough(unsigned long window, bool clickThrough) {
    const ToolkitFunctions& gtk = ToolkitFunctions::get();
    void* widget = gtk.widgetOf(window);
    if (!widget || !gtk.canShapeWidgets()) return false;
    setToolkitClickThrough(widget, clickThrough);
    return true;
}

}  // namespace platform
