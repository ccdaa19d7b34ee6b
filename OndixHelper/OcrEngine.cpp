#include "OndixHelper/OcrEngine.h"

#include "OndixHelper/check/CheckProgram.h"
#include "OndixHelper/check/RecognitionDataGate.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>
#include <utility>

namespace ondixhelper {

namespace {

constexpr int kMargin = 16;             // white border around the image, in pixels
constexpr int kScreenDpi = 96;          // what tesseract is told; it warns on images without one
constexpr std::size_t kMaxIdleEngines = 3;
// A word read with at least this confidence counts as read right when layouts are compared.
constexpr float kSureConfidence = 90.0f;

struct PixDeleter {
    void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// Idle engines ready for reuse, keyed by data folder and language.
class EnginePool {
public:
    using Engine = std::unique_ptr<tesseract::TessBaseAPI>;

    Engine TakeIdle(const std::string& dataDir, const std::string& code) {
        const std::string key = dataDir + '\n' + code;
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
            if (it->first == key) {
                Engine engine = std::move(it->second);
                idle_.erase(std::next(it).base());
                return engine;
            }
        }
        return nullptr;
    }

    void Give(const std::string& dataDir, const std::string& code, Engine engine) {
        engine->Clear();
        Engine dropped;
        std::lock_guard<std::mutex> lock(mutex_);
        if (idle_.size() >= kMaxIdleEngines) {
            dropped = std::move(idle_.front().second);  // the least recently used one
            idle_.erase(idle_.begin());
        }
        idle_.emplace_back(dataDir + '\n' + code, std::move(engine));
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, Engine>> idle_;
};

// Made only after an engine has loaded its data: tesseract makes its cache of shared data at that
// moment, as a static, and at exit the idle engines must be gone before that cache goes.
EnginePool& Pool() {
    static EnginePool pool;
    return pool;
}

std::atomic<bool> poolMade{false};

EnginePool::Engine TakeEngine(const std::string& dataDir, const std::string& code) {
    if (poolMade.load()) {
        if (EnginePool::Engine idle = Pool().TakeIdle(dataDir, code)) return idle;
    }
    // Data that would end this process while loading is never loaded (OndixCheck lies beside this
    // module), and what is loaded is the very bytes that were checked, never the files again.
    static const std::string checkFolder = ondixcheck::FolderHolding(reinterpret_cast<const void*>(&TakeEngine));
    const auto checked = ondixcheck::CheckedRecognitionData(dataDir, code, checkFolder);
    if (!checked) return nullptr;
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    const ondixcheck::ServingCheckedFiles serving(*checked);
    if (engine->Init(dataDir.c_str(), 0, code.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, nullptr, nullptr, false,
                     &ondixcheck::ReadCheckedFile) != 0)
        return nullptr;
    Pool();
    poolMade.store(true);
    return engine;
}

// Grey image with a white margin, ready for tesseract; null when the bytes are no image.
PixPtr DecodeForRecognition(const std::uint8_t* bytes, std::size_t count, int& width, int& height) {
    // Leptonica reports unknown data on stderr; ask for the format first, which is silent.
    l_int32 format = IFF_UNKNOWN;
    if (bytes == nullptr || count < 12 || findFileFormatBuffer(bytes, &format) != 0 || format == IFF_UNKNOWN) return nullptr;
    PixPtr pix(pixReadMem(bytes, count));
    if (!pix) return nullptr;
    width = static_cast<int>(pixGetWidth(pix.get()));
    height = static_cast<int>(pixGetHeight(pix.get()));
    if (pixGetDepth(pix.get()) == 32 && pixGetSpp(pix.get()) == 4) {
        // Transparent parts would turn black: lay the picture on white first.
        PixPtr opaque(pixAlphaBlendUniform(pix.get(), 0xffffff00));
        if (opaque) pix = std::move(opaque);
    }
    PixPtr grey(pixConvertTo8(pix.get(), 0));
    if (!grey) return nullptr;
    PixPtr framed(pixAddBorder(grey.get(), kMargin, 255));
    if (!framed) return nullptr;
    pixSetResolution(framed.get(), kScreenDpi, kScreenDpi);
    return framed;
}

std::string Trim(const char* text) {
    std::string s = text ? text : "";
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

// How well a layout read the picture: the characters of the words read with high confidence, then
// the characters weighted by confidence for a tie.
struct ReadingQuality {
    long sureCharacters = 0;
    double weightedCharacters = 0;
    bool operator>(const ReadingQuality& other) const {
        if (sureCharacters != other.sureCharacters) return sureCharacters > other.sureCharacters;
        return weightedCharacters > other.weightedCharacters;
    }
};

// Characters of a UTF-8 text (a Hangul syllable is one).
long CharacterCount(const std::string& text) {
    return static_cast<long>(std::count_if(text.begin(), text.end(),
                                           [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The words of the last recognition, line by line, with boxes on the caller's image.
OcrResult ReadResult(tesseract::TessBaseAPI& engine, int width, int height, ReadingQuality& quality) {
    OcrResult result;
    quality = ReadingQuality();
    std::unique_ptr<tesseract::ResultIterator> it(engine.GetIterator());
    if (!it) return result;
    bool lineOpen = false;
    do {
        if (it->Empty(tesseract::RIL_WORD)) continue;
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || !lineOpen) {
            if (result.lines.empty() || !result.lines.back().words.empty()) result.lines.emplace_back();
            lineOpen = true;
        }
        std::unique_ptr<char[]> raw(it->GetUTF8Text(tesseract::RIL_WORD));
        std::string text = Trim(raw.get());
        int left = 0, top = 0, right = 0, bottom = 0;
        if (text.empty() || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) continue;
        const float confidence = it->Confidence(tesseract::RIL_WORD);
        const long characters = CharacterCount(text);
        if (confidence >= kSureConfidence) quality.sureCharacters += characters;
        quality.weightedCharacters += characters * std::max(0.0f, confidence) / 100.0;
        OcrWord word;
        word.text = std::move(text);
        word.x = std::clamp(left - kMargin, 0, width);
        word.y = std::clamp(top - kMargin, 0, height);
        word.width = std::clamp(right - kMargin, 0, width) - word.x;
        word.height = std::clamp(bottom - kMargin, 0, height) - word.y;
        result.lines.back().words.push_back(std::move(word));
    } while (it->Next(tesseract::RIL_WORD));
    if (!result.lines.empty() && result.lines.back().words.empty()) result.lines.pop_back();
    return result;
}

}  // namespace

std::optional<OcrResult> RecognizeEncodedImage(const std::uint8_t* bytes, std::size_t count,
                                               const std::string& dataDir, const std::string& code) {
    int width = 0, height = 0;
    PixPtr pix = DecodeForRecognition(bytes, count, width, height);
    if (!pix) return std::nullopt;

    EnginePool::Engine engine = TakeEngine(dataDir, code);
    if (!engine) return std::nullopt;
    // The page layout decides what is read on a screen, and no one layout fits every picture: the
    // full page analysis finds no Korean text at all in many screens, sparse text splits dense
    // terminal lines of Hangul, one uniform block misses scattered labels. Both of the last two
    // are tried and the reading with more confidently read text is kept.
    std::optional<OcrResult> best;
    ReadingQuality bestQuality;
    for (const tesseract::PageSegMode layout : {tesseract::PSM_SINGLE_BLOCK, tesseract::PSM_SPARSE_TEXT}) {
        engine->SetPageSegMode(layout);
        engine->SetImage(pix.get());
        if (engine->Recognize(nullptr) != 0) continue;
        ReadingQuality quality;
        OcrResult result = ReadResult(*engine, width, height, quality);
        if (!best || quality > bestQuality) {
            best = std::move(result);
            bestQuality = quality;
        }
    }
    Pool().Give(dataDir, code, std::move(engine));
    return best;
}

}  // namespace ondixhelper
