// libOndixTesseract.so: tesseract for the program. Each call starts its own engine on the language
// data, recognises one PNG file and ends the engine, so that several recognitions may run at once.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "OndixHelper/check/CheckProgram.h"
#include "OndixHelper/check/RecognitionDataGate.h"
#include "features/recognition/TesseractModuleApi.h"
#include "platform/core/text_spans.h"
#include "platform/core/utf8.h"

namespace {

using tesseract::ResultIterator;

// Tesseract gives confidence on a scale of 0 to 100. The text path takes lines strictly above this
// value, the JSON path also takes a line at exactly 70.
constexpr float kLineConfidence = 70.0f;
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// End releases the recognition results and the language data before the object itself goes. Result
// iterators point into those results, so both callers declare theirs after the engine, which
// destroys them first.
struct EngineDeleter {
    void operator()(tesseract::TessBaseAPI* engine) const {
        engine->End();
        delete engine;
    }
};
using Engine = std::unique_ptr<tesseract::TessBaseAPI, EngineDeleter>;

// pixDestroy wants the address of the pointer so that it can null it; here that is the parameter's
// own copy.
struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// GetUTF8Text hands over an array made with new[], so the default deleter of unique_ptr<char>, a
// plain delete, would not match it.
struct TextDeleter {
    void operator()(char* text) const { delete[] text; }
};
using Text = std::unique_ptr<char, TextDeleter>;

// An engine on the language data; null when the data cannot be loaded.
Engine StartEngine(const std::string& language, const std::string& folder) {
    if (folder.empty()) return nullptr;
    // Data that would end this process while loading is never loaded (OndixCheck lies beside this
    // module), and what is loaded is the very bytes that were checked, never the files again.
    static const std::string checkFolder = ondixcheck::FolderHolding(reinterpret_cast<const void*>(&StartEngine));
    const auto checked = ondixcheck::CheckedRecognitionData(folder, language, checkFolder);
    if (!checked) return nullptr;
    // Init takes a plain function as file reader, with no context argument, so `serving` must
    // exist before Init and live until it returns; `checked` is declared earlier and so outlives
    // it.
    Engine engine(new tesseract::TessBaseAPI());
    const ondixcheck::ServingCheckedFiles serving(*checked);
    // A data size of 0 makes Init take the first argument as a folder path and not as language
    // data in memory. It returns 0 on success; on failure the deleter ends the half-started
    // engine.
    if (engine->Init(folder.c_str(), 0, language.c_str(), tesseract::OEM_DEFAULT, nullptr, 0, nullptr, nullptr, false,
                     &ondixcheck::ReadCheckedFile) != 0)
        return nullptr;
    return engine;
}

// The count is tested before memcmp, which reads 8 bytes: a 5-byte input is turned away without
// being compared.
PixPtr DecodePng(const std::uint8_t* bytes, std::uint32_t count) {
    // Leptonica complains on stderr about what is no PNG; look first.
    if (!bytes || count < sizeof(kPngSignature) || std::memcmp(bytes, kPngSignature, sizeof(kPngSignature)) != 0)
        return nullptr;
    // A file with the right signature but damaged further on gives a null picture, which callers
    // treat like no PNG at all.
    return PixPtr(pixReadMemPng(bytes, count));
}

// Recognises the PNG; null when the engine or the picture cannot be had. The engine goes before
// the picture it was given.
std::pair<PixPtr, Engine> Recognise(const std::uint8_t* bytes, std::uint32_t count, const std::string& language,
                                    const std::string& folder) {
    PixPtr picture = DecodePng(bytes, count);  // first: loading the language data takes longer
    if (!picture) return {};
    Engine engine = StartEngine(language, folder);
    if (!engine) return {};
    engine->SetImage(picture.get());
    // Set before Recognize, because it steers what the recognition pass keeps with its results.
    engine->SetVariable("save_best_choices", "T");
    // Runs to the end of the page before returning: the null argument means no monitor, so there
    // is neither progress nor a way to cancel. Any result but 0 is a failure.
    if (engine->Recognize(nullptr) != 0) return {};
    // std::pair destroys its second member first, so the engine has to stay in second place to go
    // before the picture.
    return {std::move(picture), std::move(engine)};
}

// Block types that are pictures or ruled lines; WalkWords passes over them whole, even if words
// were found in them.
bool IsPictureBlock(const ResultIterator& it) {
    using namespace tesseract;
    const PolyBlockType type = it.BlockType();
    return type == PT_FLOWING_IMAGE || type == PT_HEADING_IMAGE || type == PT_PULLOUT_IMAGE ||
           type == PT_HORZ_LINE || type == PT_VERT_LINE;
}

// Walks the words of the text blocks: `atWord` at the first symbol of each word, `atSymbol` for
// each of the word's symbols, `afterWord` once they are passed.
template <class AtWord, class AtSymbol, class AfterWord>
void WalkWords(ResultIterator& it, AtWord atWord, AtSymbol atSymbol, AfterWord afterWord) {
    it.Begin();
    while (!it.Empty(tesseract::RIL_BLOCK)) {
        // A block without words is empty at word level but not at block level, so it is stepped
        // over here and does not end the walk.
        if (it.Empty(tesseract::RIL_WORD)) {
            if (!it.Next(tesseract::RIL_WORD)) break;
            continue;
        }
        if (IsPictureBlock(it)) {
            if (!it.Next(tesseract::RIL_BLOCK)) break;
            continue;
        }
        atWord(it);
        for (;;) {
            atSymbol(it);
            // Stepping past a word's last symbol lands on the first symbol of the next word. The
            // outer loop therefore does not advance by itself, and `afterWord` gets no iterator,
            // since that has already left the word. For "to be" the calls are atWord, atSymbol
            // twice, afterWord, then the same again.
            if (!it.Next(tesseract::RIL_SYMBOL)) break;
            if (it.Empty(tesseract::RIL_BLOCK) || it.IsAtBeginningOf(tesseract::RIL_WORD)) break;
        }
        afterWord();
    }
}

// Tesseract ends a line's text with a line feed, and adds another at the end of a paragraph; "to
// be\n" becomes "to be".
std::wstring WithoutLineFeeds(std::wstring text) {
    text.erase(std::remove(text.begin(), text.end(), L'\n'), text.end());
    return text;
}

std::wstring RecognizeText(const std::uint8_t* bytes, std::uint32_t count, const std::string& language,
                           const std::string& folder) {
    auto [picture, engine] = Recognise(bytes, count, language, folder);
    if (!engine) return {};
    std::unique_ptr<ResultIterator> it(engine->GetIterator());
    if (!it) return {};
    std::string text;
    WalkWords(
        *it,
        [&](ResultIterator& at) {
            // The whole line is taken at its first word; its other words and all symbols add
            // nothing.
            if (at.IsAtBeginningOf(tesseract::RIL_TEXTLINE) && at.Confidence(tesseract::RIL_TEXTLINE) > kLineConfidence) {
                Text line(at.GetUTF8Text(tesseract::RIL_TEXTLINE));
                if (line) text += line.get();
            }
        },
        [](ResultIterator&) {}, [] {});
    return platform::fromUtf8(text);
}

// Matches two divisions of the same line: the blank-separated spans of its text give the words,
// tesseract's symbols give their boxes. A page without an accepted line still gives an object,
// with empty text and null lines; null alone means failure.
web::json::value RecognizeJson(const std::uint8_t* bytes, std::uint32_t count, const std::string& language,
                               const std::string& folder) {
    auto [picture, engine] = Recognise(bytes, count, language, folder);
    if (!engine) return web::json::value::null();
    std::unique_ptr<ResultIterator> it(engine->GetIterator());
    if (!it) return web::json::value::null();

    std::string wholeText;
    web::json::value lines = web::json::value::null();
    std::size_t nextLine = 0;
    std::wstring lineText;
    struct WordSpan {
        platform::TextSpan span;
        std::wstring text;
    };
    std::vector<WordSpan> spans;
    web::json::value words = web::json::value::null();
    std::size_t w = 0, u = 0;  // the span being counted and the symbols of it counted so far
    // Kept from `atWord` for `afterWord`, when the iterator is already past the word.
    bool lastWordOfLine = false;
    int left = 0, top = 0, right = 0, bottom = 0;

    WalkWords(
        *it,
        [&](ResultIterator& at) {
            const bool lineStart = at.IsAtBeginningOf(tesseract::RIL_TEXTLINE);
            lastWordOfLine = at.IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD);
            // Zeroed first, so that a word without a box does not inherit the one before it.
            left = top = right = bottom = 0;
            at.BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom);
            if (lineStart && at.Confidence(tesseract::RIL_TEXTLINE) >= kLineConfidence) {
                Text line(at.GetUTF8Text(tesseract::RIL_TEXTLINE));
                const std::string utf8 = line ? line.get() : "";
                wholeText += utf8;
                lineText += WithoutLineFeeds(platform::fromUtf8(utf8));
                for (const platform::TextSpan& span : platform::blankSeparatedSpans(lineText))
                    spans.push_back({span, lineText.substr(span.start, span.end - span.start)});
            }
        },
        [&](ResultIterator& at) {
            Text symbol(at.GetUTF8Text(tesseract::RIL_SYMBOL));
            // After a line of too low confidence there are no spans, so its symbols end here.
            if (!symbol || !*symbol || w >= spans.size()) return;
            // The first symbol of a span creates the word, with the box of the tesseract word that
            // symbol lies in.
            if (u == 0) {
                web::json::value word = web::json::value::object();
                word["text"] = web::json::value::string(platform::toUtf8(spans[w].text));
                word["x"] = web::json::value::number(left);
                word["y"] = web::json::value::number(top);
                word["width"] = web::json::value::number(right - left);
                word["height"] = web::json::value::number(bottom - top);
                word["start"] = web::json::value::number(static_cast<std::uint64_t>(spans[w].span.start));
                word["end"] = web::json::value::number(static_cast<std::uint64_t>(spans[w].span.end));
                if (words.is_null()) words = web::json::value::array();
                words[w] = std::move(word);
            }
            // Each non-empty symbol counts as one character. In "to be" the spans are 0-2 and 3-5:
            // "o" brings u to 2, which moves w to 1, and "b" then starts the second word.
            if (++u == spans[w].span.end - spans[w].span.start) {
                ++w;
                u = 0;
            }
        },
        [&] {
            // Only the last word closes a line. The state cleared below must be fresh before the
            // next line's first word appends to it.
            if (!lastWordOfLine || lineText.empty()) return;
            web::json::value line = web::json::value::object();
            line["text"] = web::json::value::string(platform::toUtf8(lineText));
            line["words"] = std::move(words);
            if (lines.is_null()) lines = web::json::value::array();
            lines[nextLine++] = std::move(line);
            lineText.clear();
            spans.clear();
            words = web::json::value::null();
            w = u = 0;
        });

    std::wstring text = platform::fromUtf8(wholeText);
    std::replace(text.begin(), text.end(), L'\n', L' ');
    web::json::value result = web::json::value::object();
    result["text"] = web::json::value::string(platform::toUtf8(text));
    result["lines"] = std::move(lines);
    return result;
}

}  // namespace

// C linkage keeps the name unmangled for dlsym. The signature must match TesseractRecognizeFn, as
// the cast there checks nothing. Each output asked for costs a full recognition of its own.
extern "C" __attribute__((visibility("default"))) void OndixTesseractRecognize(
    const std::uint8_t* bytes, std::uint32_t count, const std::string& language, const std::string& dataFolder,
    std::wstring* text, web::json::value* json) {
    if (text) *text = RecognizeText(bytes, count, language, dataFolder);
    if (json) *json = RecognizeJson(bytes, count, language, dataFolder);
}
