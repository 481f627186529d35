/*
 * Reaches through the toolkit's handles to the native GTK and GDK objects to check whether a
 * display opens, read and steer file choosers, write the X title property and set accessible
 * names. The functions that take a window check its handle for null or the wrong kind first and
 * then return without doing anything.
 */
#include "app/gtk_bridge.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <wx/dialog.h>

namespace {

GtkFileChooser* ChooserOf(wxDialog* chooser) {
    // Null unless the dialog's native widget is a GTK file chooser, which turns both chooser
    // functions into no-ops for any other dialog.
    GtkWidget* widget = chooser != nullptr ? chooser->GetHandle() : nullptr;
    return widget != nullptr && GTK_IS_FILE_CHOOSER(widget) ? GTK_FILE_CHOOSER(widget) : nullptr;
}

}  // namespace

bool DisplayCanOpen(const std::string& display) {
    // An empty option passes null, so GDK opens the display the environment names; the probe
    // connection is closed again at once.
    GdkDisplay* opened = gdk_display_open(display.empty() ? nullptr : display.c_str());
    if (opened == nullptr) return false;
    gdk_display_close(opened);
    return true;
}

std::vector<std::string> ChosenFileNames(wxDialog* chooser) {
    std::vector<std::string> names;
    GtkFileChooser* gtk = ChooserOf(chooser);
    if (gtk == nullptr) return names;
    // The caller owns the list and every name in it: each string is copied into names before
    // g_free, and the list cells are freed afterwards.
    GSList* list = gtk_file_chooser_get_filenames(gtk);
    for (GSList* item = list; item != nullptr; item = item->next) {
        names.emplace_back(static_cast<const char*>(item->data));
        g_free(item->data);
    }
    g_slist_free(list);
    return names;
}

void OpenChooserIn(wxDialog* chooser, const std::string& folder) {
    GtkFileChooser* gtk = ChooserOf(chooser);
    // An empty folder leaves the chooser where it already opens.
    if (gtk == nullptr || folder.empty()) return;
    gtk_file_chooser_set_current_folder(gtk, folder.c_str());
}

void SetLegacyWindowTitle(wxWindow* window, const std::string& utf8Title) {
    GtkWidget* widget = window != nullptr ? window->GetHandle() : nullptr;
    GdkWindow* gdkWindow = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    // A window that has not been realised has no GdkWindow yet, so nothing is written.
    if (gdkWindow == nullptr) return;
#ifdef GDK_WINDOWING_X11
    // Under any other GDK backend there is no WM_NAME property to write.
    if (!GDK_IS_X11_WINDOW(gdkWindow)) return;
    // UTF8_STRING, as Xutf8SetWMProperties writes a title the locale cannot encode; GTK
    // leaves WM_NAME out when the title does not convert to the locale's text.
    gdk_property_change(gdkWindow, gdk_atom_intern_static_string("WM_NAME"),
                        gdk_atom_intern_static_string("UTF8_STRING"), 8, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(utf8Title.data()),
                        static_cast<gint>(utf8Title.size()));
#endif
}

void SetAccessibleName(wxWindow* control, const std::string& utf8Name) {
    GtkWidget* widget = control != nullptr ? control->GetHandle() : nullptr;
    if (widget == nullptr) return;
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    // Without an accessible object the name is skipped.
    if (accessible != nullptr) atk_object_set_name(accessible, utf8Name.c_str());
}
