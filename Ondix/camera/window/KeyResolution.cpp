#include "camera/window/KeyResolution.h"

#include <wx/defs.h>

namespace {

// The rows of letters by the hardware key code of their first key (the server's key codes are the
// kernel's input codes plus 8).
struct LetterRow {
    std::uint32_t first;
    const char* letters;
};
constexpr LetterRow kRows[] = {{24, "QWERTYUIOP"}, {38, "ASDFGHJKL"}, {52, "ZXCVBNM"}};

}  // namespace

int KeyCodeOfHardwareKey(std::uint32_t code) {
    switch (code) {
    case 9: return WXK_ESCAPE;
    case 36: return WXK_RETURN;
    case 65: return WXK_SPACE;
    default: break;
    }
    for (const LetterRow& row : kRows) {
        for (std::uint32_t i = 0; row.letters[i]; ++i)
            if (code == row.first + i) return row.letters[i];
    }
    return 0;
}
