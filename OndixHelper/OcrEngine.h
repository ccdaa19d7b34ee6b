// Text recognition of encoded images with tesseract.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ondixhelper {

struct OcrWord {
    std::string text;  // UTF-8, never empty
    int x = 0, y = 0, width = 0, height = 0;  // pixels of the decoded image
};

struct OcrLine {
    std::vector<OcrWord> words;  // never empty
};

struct OcrResult {
    std::vector<OcrLine> lines;
};

// Decodes the image (any format leptonica reads: PNG, JPEG, BMP, TIFF, GIF, WebP) and recognises
// it with the language data `code` from `dataDir`. Nothing when the bytes are no image or the
// data cannot be loaded. The picture is read with two page layouts (one block of text, sparse
// text) and the reading with more confidently read text is kept; this doubles the time. The
// image gets a white margin first, since tesseract loses text that
// touches the edge; the boxes are mapped back onto the caller's image.
// Loaded engines are kept for the next call (a few, each used by one call at a time), since
// loading the data takes longer than recognising a screen.
std::optional<OcrResult> RecognizeEncodedImage(const std::uint8_t* bytes, std::size_t count,
                                               const std::string& dataDir, const std::string& code);

}  // namespace ondixhelper
