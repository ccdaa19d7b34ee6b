// Legacy accessible objects over AT-SPI2: carets and plain objects.
#include "platform/real/atspi/atspi_legacy.h"

#include <atspi/atspi-constants.h>

#include "platform/real/atspi/atspi_x11_frames.h"

namespace platform::atspi {

namespace {

CallResult<RectD> characterExtents(Backend& backend, const ObjectRef& text, std::int32_t offset,
                                   std::uint32_t coordinates = ATSPI_COORD_TYPE_SCREEN) {
    auto reply = backend.bus->call(text, kText, "GetCharacterExtents", g_variant_new("(iu)", offset, coordinates), "(iiii)");
    if (reply.failed()) return reply.error();
    gint32 x = 0, y = 0, w = 0, h = 0;
    g_variant_get(reply.value().get(), "(iiii)", &x, &y, &w, &h);
    return RectD{double(x), double(y), double(w), double(h)};
}

// The caret of a toolkit that gives extents relative to the window only (TextQuirks): the caret's
// character box moved by the window's place; where the text gives no character boxes (GTK 4.8's
// entries), the text's own box, the best that is known of where the caret stands.
CallResult<RectD> caretInWindow(Backend& backend, const ObjectRef& text, std::int32_t offset) {
    auto origin = windowOriginOf(backend, text);
    if (origin.failed()) return origin.error();
    if (!origin.value()) return RectD{};
    const Point o = *origin.value();
    auto at = characterExtents(backend, text, offset, ATSPI_COORD_TYPE_WINDOW);
    if (at.failed() && at.error() == CallError::NotSupported) {
        auto box = readExtents(backend, text);  // relative to the window too
        if (box.failed()) return box.error() == CallError::NotSupported ? CallResult<RectD>(RectD{}) : box.error();
        RectD r = box.value();
        r.left += o.x;
        r.top += o.y;
        return r;
    }
    if (at.failed()) return at.error();
    // At a line's end (its break, or the end of the text) the box is empty where the caret stands.
    RectD r = at.value();
    if (r.height <= 0) return RectD{};
    r.left += o.x;
    r.top += o.y;
    r.width = 1;
    return r;
}

class Caret : public LegacyAccessible {
public:
    Caret(BackendPtr backend, ObjectRef text) : backend_(std::move(backend)), text_(std::move(text)) {}
    std::int32_t childId() const override { return kChildIdSelf; }
    CallResult<RectD> location() override {
        if (text_.isNull() || !backend_->bus) return RectD{};
        return caretRectangle(*backend_, text_);
    }
    CallResult<std::wstring> name() override { return std::wstring(); }

private:
    BackendPtr backend_;
    ObjectRef text_;
};

class Object : public LegacyAccessible {
public:
    Object(BackendPtr backend, ObjectRef object, std::int32_t childId)
        : backend_(std::move(backend)), object_(std::move(object)), childId_(childId) {}
    std::int32_t childId() const override { return childId_; }
    CallResult<RectD> location() override {
        if (!backend_->bus) return RectD{};
        auto extents = readExtents(*backend_, object_);
        if (extents.error() == CallError::NotSupported) return RectD{};
        return extents;
    }
    CallResult<std::wstring> name() override {
        if (!backend_->bus) return std::wstring();
        return readString(*backend_, object_, "Name");
    }

private:
    BackendPtr backend_;
    ObjectRef object_;
    std::int32_t childId_;
};

}  // namespace

CallResult<RectD> caretRectangle(Backend& backend, const ObjectRef& text) {
    auto offset = readIntProperty(backend, text, kText, "CaretOffset");
    if (offset.failed()) return offset.error() == CallError::NotSupported ? CallResult<RectD>(RectD{}) : offset.error();
    if (offset.value() < 0) return RectD{};
    if (backend.textQuirks(text.bus).windowCoordinates) return caretInWindow(backend, text, offset.value());
    // The caret stands at the left edge of the character after it; at the end of the text, at the
    // right edge of the last character.
    auto at = characterExtents(backend, text, offset.value());
    if (at.failed()) return at.error();
    RectD r = at.value();
    if ((r.width <= 0 || r.height <= 0) && offset.value() > 0) {
        auto before = characterExtents(backend, text, offset.value() - 1);
        if (before.failed()) return before.error();
        r = before.value();
        r.left += r.width;
    }
    if (r.height <= 0) return RectD{};
    r.width = 1;
    return r;
}

LegacyAccessiblePtr makeLegacyCaret(BackendPtr backend, ObjectRef focused) {
    return std::make_shared<Caret>(std::move(backend), std::move(focused));
}

LegacyAccessiblePtr makeLegacyObject(BackendPtr backend, ObjectRef object, std::int32_t childId) {
    return std::make_shared<Object>(std::move(backend), std::move(object), childId);
}

}  // namespace platform::atspi
