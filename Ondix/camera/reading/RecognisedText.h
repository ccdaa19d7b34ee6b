// A text recognition result as the reading uses it: the whole text and its lines, each with its
// words, boxes in pixels of the recognised picture and character offsets in the line's text.
// Built once from the recogniser's JSON and never changed, so that every thread can hold it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace web::json { class value; }

struct RecognisedWord {
    std::wstring text;
    double x = 0, y = 0, width = 0, height = 0;
    std::int64_t start = 0, end = 0;
};

struct RecognisedLine {
    bool hasText = false;  // the line had a string "text"
    std::wstring text;
    bool hasWords = false;  // the line had a "words" array
    std::vector<RecognisedWord> words;
};

struct RecognisedText {
    std::wstring text;   // empty when the result had no string "text"
    bool hasLines = false;
    std::vector<RecognisedLine> lines;
};

// Null for a result that is not an object. Fields of the wrong type count as absent; numbers that
// are missing count as 0, and so do offsets that are negative, not finite or beyond int64.
std::shared_ptr<const RecognisedText> RecognisedTextFromJson(const web::json::value& result);
