// Focus event to reading in an office suite (libreoffice-writer and libreoffice-impress) with the real
// Ondix, per kind of step: the items of a menu bar's menu (Down in Format), a submenu's first item as
// the submenu opens (Right on Format's Text, Left after each), the items of that submenu (Down in it),
// that submenu closed and opened again in one burst of keys (Left Right, Down after each), and the
// controls of a dialog (Tab in Format's Character dialog). Per kind: the median and the 95th
// percentile from the focus event, as this process hears it on the accessibility bus, to Ondix's
// reading, and from the key to the reading; and the share of steps read as the focus. An argument
// measures only the application whose name holds it ("writer", "impress"). Run on a virtual display:
// scripts/with-display.sh.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/bench_percentile.h"
#include "reader_desktop.h"
#include "test_support.h"

namespace {

constexpr int kSteps = 12;

struct Kind {
    std::string label;
    std::string openKeys;   // typed once before the steps (the menu, the submenu, the dialog)
    std::string stepKey;    // the key of each step
    std::string closeKeys;  // typed after the steps
    std::string afterStep = {};  // typed after each step, not measured (back where the step starts)
};

struct Office {
    std::string label;
    std::vector<std::string> argv;
    std::string windowRegex;
    std::string warmUpKeys;
    std::string startKeys;  // typed once after the warm-up (a chooser shown as it starts closed)
};

void measureKind(testsupport::ReaderDesktop& desktop, const std::string& window, const std::string& office,
                 const Kind& kind) {
    desktop.waitForQuiet();
    const std::size_t before = desktop.spoken().size();
    desktop.keys(window, kind.openKeys);
    desktop.waitSpoken(before, [](const std::string&) { return true; }, std::chrono::seconds(20));
    int correct = 0;
    std::vector<double> fromKey, fromFocus;
    std::string wrong;
    for (int i = 0; i < kSteps; ++i) {
        const auto step = desktop.checkFocusReading(window, kind.stepKey);
        if (step.difference.empty()) ++correct;
        else wrong += "    " + step.difference + "\n";
        if (step.keyToReadingMs) fromKey.push_back(*step.keyToReadingMs);
        if (step.focusToReadingMs) fromFocus.push_back(*step.focusToReadingMs);
        if (!kind.afterStep.empty()) desktop.typeKeys(kind.afterStep);
    }
    std::printf("%-18s %-16s %2d/%2d read as the focus; focus event to reading median %.0f ms, p95 %.0f ms; "
                "key to reading median %.0f ms, p95 %.0f ms\n%s",
                office.c_str(), kind.label.c_str(), correct, kSteps, percentile(fromFocus, 0.5),
                percentile(fromFocus, 0.95), percentile(fromKey, 0.5), percentile(fromKey, 0.95), wrong.c_str());
    std::fflush(stdout);
    desktop.typeKeys(kind.closeKeys);
}

void measure(const Office& office, const std::vector<Kind>& kinds) {
    if (apptest::Shell("command -v " + office.argv[0] + " 2>/dev/null").empty()) {
        std::printf("%-18s not installed\n", office.label.c_str());
        return;
    }
    testsupport::ReaderDesktop desktop;
    desktop.listenToFocus();
    std::string why;
    const std::string window = desktop.openWithReader(office.argv, false, office.windowRegex, office.warmUpKeys, why);
    if (window.empty()) {
        std::printf("%-18s %s\n", office.label.c_str(), why.c_str());
        return;
    }
    desktop.waitForQuiet();
    if (!office.startKeys.empty()) {
        desktop.typeKeys(office.startKeys);
        desktop.waitForQuiet();
    }
    const std::string main = desktop.waitForWindow(office.label == "libreoffice-writer" ? "LibreOffice Writer$"
                                                                                          : "LibreOffice Impress$",
                                                   std::chrono::seconds(30));
    for (const Kind& kind : kinds) measureKind(desktop, main.empty() ? window : main, office.label, kind);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    std::printf("steps per kind: %d; load: %s\n", kSteps, apptest::Shell("uptime").c_str());
    // Format's first item is its Text submenu: Right opens it (its first item takes the focus as it
    // opens), Left closes it, Escape closes a menu. The Character dialog is Format's item with the
    // access key h in Impress; in Writer h is Anchor's, and Character is the sixth item.
    const auto kinds = [](const std::string& characterDialogKeys) {
        return std::vector<Kind>{
            {"menu items", "alt+o", "Down", "Escape Escape"},
            {"submenu opened", "alt+o", "Right", "Escape Escape", "Left"},
            {"submenu items", "alt+o Right", "Down", "Escape Escape Escape"},
            // Closed and opened again in one burst of keys from its second item (Down after each): the
            // focus is on the submenu's first item before the gain of the item that opens it is read.
            {"submenu at once", "alt+o Right Down", "Left Right", "Escape Escape Escape", "Down"},
            {"dialog controls", characterDialogKeys, "Tab", "Escape"},
        };
    };
    testsupport::TempDir profile("ondix-bench-office");
    if (only.empty() || std::string("libreoffice-writer").find(only) != std::string::npos)
        measure({"libreoffice-writer",
                 {"lowriter", "--norestore", "--nologo", "--nolockcheck",
                  "-env:UserInstallation=file://" + profile.path() + "/writer"},
                 "LibreOffice Writer$", testsupport::kWriterWarmUpKeys, ""},
                kinds("alt+o Down Down Down Down Down Return"));
    if (only.empty() || std::string("libreoffice-impress").find(only) != std::string::npos)
        measure({"libreoffice-impress",
                 {"soffice", "--impress", "--norestore", "--nologo", "--nolockcheck",
                  "-env:UserInstallation=file://" + profile.path() + "/impress"},
                 "^Select a Template$", "shift+Tab Tab", "Escape"},
                // The menu is given a moment to open before its item's key.
                kinds("keydown alt key o keyup alt sleep 1 key h"));
    return 0;
}
