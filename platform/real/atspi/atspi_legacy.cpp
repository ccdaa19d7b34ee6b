// Legacy accessible objects over AT-SPI2: carets and plain objects.
#include "platform/real/atspi/atspi_legacy.h"

#include <atspi/atspi-constants.h>

namespace platform::atspi {

namespace {

CallResult<RectD> characterExtents(Backend& backend, const ObjectRef& text, std::int32_t offset) {
    auto reply = backend.bus->call(text, kText, "GetCharacterExtents",
                                   g_variant_new("(iu)", offset, ATSPI_COORD_TYPE_SCREEN), "(iiii)");
    if (reply.failed()) return reply.error();
    gint32 x = 0, y = 0, w = 0, h = 0;
    g_variant_get(reply.value().get(), "(iiii)", &x, &y, &w, &h);
    return RectD{double(x), double(y), double(w), double(h)};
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
