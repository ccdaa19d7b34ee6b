// How much of real application screens OndixHelper reads right, against tesseract told one fixed
// page layout. The pictures are screenshots of a terminal, a GTK editor, a dialog and a web page in
// English, Spanish, Korean and Vietnamese (made by screens/make_screens.py under Xvfb, or taken from
// the folder given as the first argument); each NAME.png comes with NAME.txt, the text it shows.
// A word counts as read right when it is among the words read (punctuation at its ends aside); for
// Korean each Hangul syllable counts. Prints one row per picture, the totals and the time of a pass
// over all pictures. Runs with OMP_THREAD_LIMIT=1 unless the variable is set.
#include "OndixHelper/OndixHelperApi.h"
#include "test_support.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <codecvt>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMargin = 16;  // the library's white border, given to the direct calls too

struct Layout {
    const char* name;
    tesseract::PageSegMode mode;
};
const Layout kLayouts[] = {
    {"auto", tesseract::PSM_AUTO},
    {"column", tesseract::PSM_SINGLE_COLUMN},
    {"block", tesseract::PSM_SINGLE_BLOCK},
    {"sparse", tesseract::PSM_SPARSE_TEXT},
};
constexpr size_t kLayoutCount = sizeof(kLayouts) / sizeof(kLayouts[0]);

const std::map<std::string, std::string> kTessCodes = {{"en", "eng"}, {"es", "spa"}, {"ko", "kor"}, {"vi", "vie"}};

std::u32string Decode(const std::string& utf8) {
    try {
        return std::wstring_convert<std::codecvt_utf8<char32_t>, char32_t>().from_bytes(utf8);
    } catch (const std::range_error&) {
        return std::u32string();
    }
}

bool IsHangulSyllable(char32_t c) { return c >= 0xAC00 && c <= 0xD7A3; }

// What is counted: Hangul syllables for Korean, words otherwise.
std::map<std::u32string, int> Units(const std::string& text, const std::string& lang) {
    std::map<std::u32string, int> units;
    const std::u32string s = Decode(text);
    if (lang == "ko") {
        for (char32_t c : s)
            if (IsHangulSyllable(c)) ++units[std::u32string(1, c)];
        return units;
    }
    const std::u32string punctuation = U".,?!:;()\"'\u00bf\u00a1";
    std::u32string word;
    auto flush = [&] {
        size_t a = word.find_first_not_of(punctuation), b = word.find_last_not_of(punctuation);
        if (a != std::u32string::npos) ++units[word.substr(a, b - a + 1)];
        word.clear();
    };
    for (char32_t c : s) {
        if (c == U' ' || c == U'\n' || c == U'\t' || c == U'\r') flush();
        else word.push_back(c);
    }
    flush();
    return units;
}

int Total(const std::map<std::u32string, int>& units) {
    int n = 0;
    for (const auto& [unit, count] : units) n += count;
    return n;
}

int ReadRight(const std::map<std::u32string, int>& truth, const std::string& read, const std::string& lang) {
    const auto got = Units(read, lang);
    int n = 0;
    for (const auto& [unit, count] : truth) {
        auto it = got.find(unit);
        if (it != got.end()) n += std::min(count, it->second);
    }
    return n;
}

struct Picture {
    std::string name, lang;
    std::vector<std::uint8_t> png;
    std::map<std::u32string, int> truth;
};

std::vector<Picture> LoadPictures(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string f = e->d_name;
            if (f.size() > 4 && f.compare(f.size() - 4, 4, ".png") == 0) names.push_back(f.substr(0, f.size() - 4));
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::vector<Picture> pictures;
    for (const std::string& name : names) {
        const size_t dash = name.rfind('-');
        if (dash == std::string::npos || !kTessCodes.count(name.substr(dash + 1))) continue;
        Picture p;
        p.name = name;
        p.lang = name.substr(dash + 1);
        const std::string png = testsupport::readFile(dir + "/" + name + ".png");
        p.png.assign(png.begin(), png.end());
        p.truth = Units(testsupport::readFile(dir + "/" + name + ".txt"), p.lang);
        if (!p.png.empty() && Total(p.truth) > 0) pictures.push_back(std::move(p));
    }
    // One language after the other, as a user reads: the library keeps only a few loaded languages,
    // and four in turn would make it load its data again for every picture.
    std::stable_sort(pictures.begin(), pictures.end(), [](const Picture& a, const Picture& b) { return a.lang < b.lang; });
    return pictures;
}

std::string LibraryText(RecognizeImageFn recognize, const Picture& p) {
    const std::wstring tag(p.lang.begin(), p.lang.end());
    const web::json::value result = recognize(p.png.data(), static_cast<std::uint32_t>(p.png.size()), tag.c_str());
    std::string text;
    if (!result.has_field("lines")) return text;
    for (const auto& line : result.at("lines").as_array()) {
        if (!line.has_field("words")) continue;
        for (const auto& word : line.at("words").as_array()) text += word.at("text").as_string() + " ";
        text += "\n";
    }
    return text;
}

std::string DirectText(tesseract::TessBaseAPI& api, const Picture& p, tesseract::PageSegMode mode) {
    Pix* pix = pixReadMem(p.png.data(), p.png.size());
    Pix* grey = pixConvertTo8(pix, 0);
    Pix* framed = pixAddBorder(grey, kMargin, 255);
    pixSetResolution(framed, 96, 96);
    api.SetPageSegMode(mode);
    api.SetImage(framed);
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    pixDestroy(&framed);
    pixDestroy(&grey);
    pixDestroy(&pix);
    return text ? std::string(text.get()) : std::string();
}

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

}  // namespace

int main(int argc, char** argv) {
    // tesseract's OpenMP threads slow it down; the limit is read only when the process starts.
    if (!std::getenv("OMP_THREAD_LIMIT")) {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        execv("/proc/self/exe", argv);
    }
    std::unique_ptr<testsupport::TempDir> made;
    std::string dir = argc > 1 ? argv[1] : "";
    if (dir.empty()) {
        made = std::make_unique<testsupport::TempDir>("ondix-screens");
        dir = made->path();
        const auto r = testsupport::runProcess(
            {"xvfb-run", "-a", "-s", "-screen 0 1280x800x24", "dbus-run-session", "--", "/usr/bin/python3",
             ONDIX_SCREENS_SCRIPT, dir},
            std::chrono::minutes(5));
        if (r.exitCode != 0) {
            std::fprintf(stderr, "making the screenshots failed:\n%s\n", r.output.c_str());
            return 1;
        }
    }
    const std::vector<Picture> pictures = LoadPictures(dir);
    void* module = dlopen((testsupport::binDir() + "/" + kOndixHelperLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
    auto recognize = module ? reinterpret_cast<RecognizeImageFn>(dlsym(module, OndixHelperExport::RecognizeImage)) : nullptr;
    if (pictures.empty() || !recognize) {
        std::fprintf(stderr, "no pictures in %s or no library\n", dir.c_str());
        return 1;
    }

    std::map<std::string, std::unique_ptr<tesseract::TessBaseAPI>> engines;
    for (const auto& [lang, code] : kTessCodes) {
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        if (api->Init("/usr/share/tesseract-ocr/5/tessdata", code.c_str(), tesseract::OEM_LSTM_ONLY) != 0) return 1;
        engines[lang] = std::move(api);
        const Picture* first = nullptr;
        for (const Picture& p : pictures)
            if (p.lang == lang) first = &p;
        if (first) LibraryText(recognize, *first);  // loads the library's engine for the language
    }

    int libraryTotal = 0, truthTotal = 0, bestPerPicture = 0;
    int layoutTotal[kLayoutCount] = {};
    double libraryMs = 0, layoutMs[kLayoutCount] = {};
    std::printf("%-14s %7s", "picture", "library");
    for (const Layout& l : kLayouts) std::printf(" %10s", l.name);
    std::printf("\n");
    for (const Picture& p : pictures) {
        const int truth = Total(p.truth);
        truthTotal += truth;
        auto start = Clock::now();
        const int library = ReadRight(p.truth, LibraryText(recognize, p), p.lang);
        libraryMs += Ms(start);
        libraryTotal += library;
        std::printf("%-14s %3d/%-3d", p.name.c_str(), library, truth);
        int best = 0;
        for (size_t i = 0; i < kLayoutCount; ++i) {
            start = Clock::now();
            const int right = ReadRight(p.truth, DirectText(*engines[p.lang], p, kLayouts[i].mode), p.lang);
            layoutMs[i] += Ms(start);
            layoutTotal[i] += right;
            best = std::max(best, right);
            std::printf(" %6d/%-3d", right, truth);
        }
        bestPerPicture += best;
        std::printf("\n");
    }
    std::printf("%-14s %4d/%-4d", "total", libraryTotal, truthTotal);
    for (size_t i = 0; i < kLayoutCount; ++i) std::printf(" %5d/%-4d", layoutTotal[i], truthTotal);
    std::printf("\n%-14s %9.0f", "time (ms)", libraryMs);
    for (size_t i = 0; i < kLayoutCount; ++i) std::printf(" %10.0f", layoutMs[i]);
    const size_t bestLayout = std::max_element(layoutTotal, layoutTotal + kLayoutCount) - layoutTotal;
    std::printf("\nlibrary: %d read right, best single layout (%s): %d, best layout per picture: %d; "
                "library time %.0f ms for %zu pictures, %.2f x the best single layout's\n",
                libraryTotal, kLayouts[bestLayout].name, layoutTotal[bestLayout], bestPerPicture, libraryMs,
                pictures.size(), libraryMs / layoutMs[bestLayout]);
    engines.clear();
    return 0;
}
