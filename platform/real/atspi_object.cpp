// Reads of one accessible object over the private bus.
#include "platform/real/atspi_object.h"

#include <atspi/atspi-constants.h>

#include <algorithm>

namespace platform::atspi {

// A null pointer gives an empty text. The conversion does not validate, so the input must be valid
// UTF-8, as D-Bus strings are. The count it reports is in characters, not bytes: "aé" takes three
// bytes but gives a count of 2, hence two wchar_t.
std::wstring wide(const char* utf8) {
    if (!utf8) return {};
    glong count = 0;
    gunichar* chars = g_utf8_to_ucs4_fast(utf8, -1, &count);
    std::wstring text(chars, chars + count);
    g_free(chars);
    return text;
}

// The format given to g_variant_get has to match the signature handed to call, here "(u)" in both
// places; change them together.
CallResult<std::uint32_t> readRole(Backend& ctx, const ObjectRef& ref) {
    auto reply = ctx.bus->call(ref, kAccessible, "GetRole", nullptr, "(u)");
    if (reply.failed()) return reply.error();
    guint32 role = 0;
    g_variant_get(reply.value().get(), "(u)", &role);
    return role;
}

// The iterator that g_variant_get allocates for the array belongs to this function and is freed
// before the defunct check, so both ways out release it.
CallResult<StateSet> readStates(Backend& ctx, const ObjectRef& ref) {
    auto reply = ctx.bus->call(ref, kAccessible, "GetState", nullptr, "(au)");
    if (reply.failed()) return reply.error();
    StateSet states;
    GVariantIter* iter = nullptr;
    g_variant_get(reply.value().get(), "(au)", &iter);
    guint32 word = 0;
    // The index is tested before the iterator moves, so a third word is never read into the
    // two-word set; a shorter array leaves the remaining words as StateSet starts them.
    for (int i = 0; i < 2 && g_variant_iter_next(iter, "u", &word); ++i) states.words[i] = word;
    g_variant_iter_free(iter);
    // An object can still answer while it marks itself defunct, so this successful reply is turned
    // into an error and callers need no test of their own.
    if (states.has(ATSPI_STATE_DEFUNCT)) return CallError::ElementNotAvailable;
    return states;
}

CallResult<std::wstring> readString(Backend& ctx, const ObjectRef& ref, const char* name) {
    auto value = ctx.bus->property(ref, kAccessible, name);
    if (value.failed()) return value.error();
    // Reading a string out of a variant of another type is an error in GLib, so the type is
    // checked first. The string read belongs to the variant, and wide copies it while the variant
    // is still held.
    if (!g_variant_is_of_type(value.value().get(), G_VARIANT_TYPE_STRING)) return CallError::Failed;
    return wide(g_variant_get_string(value.value().get(), nullptr));
}

// Takes the whole result, so a failed call or property read passes its error straight through.
// Method replies such as GetChildAtIndex come wrapped in an outer tuple, while the Parent property
// is the bare pair.
CallResult<ObjectRef> readRef(CallResult<VariantPtr> reply) {
    if (reply.failed()) return reply.error();
    GVariant* v = reply.value().get();
    if (g_variant_is_of_type(v, G_VARIANT_TYPE("((so))"))) {
        // The child value is a new reference, which inner holds until the pair has been read.
        VariantPtr inner(g_variant_get_child_value(v, 0));
        return refFromVariant(inner.get());
    }
    return refFromVariant(v);
}

CallResult<std::vector<ObjectRef>> readRefs(CallResult<VariantPtr> reply) {
    if (reply.failed()) return reply.error();
    if (!g_variant_is_of_type(reply.value().get(), G_VARIANT_TYPE("(a(so))"))) return CallError::Failed;
    std::vector<ObjectRef> refs;
    GVariantIter* iter = nullptr;
    g_variant_get(reply.value().get(), "(a(so))", &iter);
    const gchar* bus = nullptr;
    const gchar* path = nullptr;
    // The & in the format borrows the strings from the reply, so they are not freed here.
    while (g_variant_iter_loop(iter, "(&s&o)", &bus, &path)) {
        ObjectRef ref{bus, path};
        // Dropping null references shifts what follows: for the children A, null, B the result is
        // A, B, so a position in it need not be the child's index on the bus.
        if (!ref.isNull()) refs.push_back(std::move(ref));
    }
    g_variant_iter_free(iter);
    return refs;
}

CallResult<ObjectRef> readParent(Backend& ctx, const ObjectRef& ref) {
    return readRef(ctx.bus->property(ref, kAccessible, "Parent"));
}

CallResult<std::int32_t> readChildCount(Backend& ctx, const ObjectRef& ref) {
    return readIntProperty(ctx, ref, kAccessible, "ChildCount");
}

CallResult<ObjectRef> readChildAt(Backend& ctx, const ObjectRef& ref, std::int32_t index) {
    return readRef(ctx.bus->call(ref, kAccessible, "GetChildAtIndex", g_variant_new("(i)", index), "((so))"));
}

// A negative index sent by the object is passed on as a success, so callers must test for it.
CallResult<std::int32_t> readIndexInParent(Backend& ctx, const ObjectRef& ref) {
    auto reply = ctx.bus->call(ref, kAccessible, "GetIndexInParent", nullptr, "(i)");
    if (reply.failed()) return reply.error();
    gint32 index = -1;
    g_variant_get(reply.value().get(), "(i)", &index);
    return index;
}

CallResult<std::vector<ObjectRef>> readChildren(Backend& ctx, const ObjectRef& ref) {
    return readRefs(ctx.bus->call(ref, kAccessible, "GetChildren", nullptr, "(a(so))"));
}

CallResult<RectD> readExtents(Backend& ctx, const ObjectRef& ref) {
    auto reply = ctx.bus->call(ref, kComponent, "GetExtents", g_variant_new("(u)", ATSPI_COORD_TYPE_SCREEN),
                               "((iiii))");
    if (reply.failed()) return reply.error();
    gint32 x = 0, y = 0, w = 0, h = 0;
    g_variant_get(reply.value().get(), "((iiii))", &x, &y, &w, &h);
    return RectD{double(x), double(y), double(w), double(h)};
}

CallResult<std::vector<std::string>> readInterfaces(Backend& ctx, const ObjectRef& ref) {
    auto reply = ctx.bus->call(ref, kAccessible, "GetInterfaces", nullptr, "(as)");
    if (reply.failed()) return reply.error();
    std::vector<std::string> names;
    GVariantIter* iter = nullptr;
    g_variant_get(reply.value().get(), "(as)", &iter);
    const gchar* name = nullptr;
    while (g_variant_iter_loop(iter, "&s", &name)) names.emplace_back(name);
    g_variant_iter_free(iter);
    return names;
}

// If a key comes twice, the later value wins.
CallResult<std::map<std::string, std::string>> readAttributes(Backend& ctx, const ObjectRef& ref) {
    auto reply = ctx.bus->call(ref, kAccessible, "GetAttributes", nullptr, "(a{ss})");
    if (reply.failed()) return reply.error();
    std::map<std::string, std::string> attributes;
    GVariantIter* iter = nullptr;
    g_variant_get(reply.value().get(), "(a{ss})", &iter);
    const gchar* key = nullptr;
    const gchar* value = nullptr;
    while (g_variant_iter_loop(iter, "{&s&s}", &key, &value)) attributes[key] = value;
    g_variant_iter_free(iter);
    return attributes;
}

// Only a 32-bit signed integer is accepted; an unsigned or 64-bit one fails instead of being
// converted. readChildCount depends on this too.
CallResult<std::int32_t> readIntProperty(Backend& ctx, const ObjectRef& ref, const char* interfaceName,
                                         const char* name) {
    auto value = ctx.bus->property(ref, interfaceName, name);
    if (value.failed()) return value.error();
    if (!g_variant_is_of_type(value.value().get(), G_VARIANT_TYPE_INT32)) return CallError::Failed;
    return g_variant_get_int32(value.value().get());
}

CallResult<double> readDoubleProperty(Backend& ctx, const ObjectRef& ref, const char* interfaceName,
                                      const char* name) {
    auto value = ctx.bus->property(ref, interfaceName, name);
    if (value.failed()) return value.error();
    if (!g_variant_is_of_type(value.value().get(), G_VARIANT_TYPE_DOUBLE)) return CallError::Failed;
    return g_variant_get_double(value.value().get());
}

// The result is stored whole, errors included, so a failed read is not tried again by the same
// ObjectFacts. A null pointer means not asked yet.
CallResult<std::uint32_t> ObjectFacts::role() {
    if (!role_) role_ = std::make_unique<CallResult<std::uint32_t>>(readRole(ctx_, ref_));
    return *role_;
}

CallResult<StateSet> ObjectFacts::states() {
    if (!states_) states_ = std::make_unique<CallResult<StateSet>>(readStates(ctx_, ref_));
    return *states_;
}

// One GetInterfaces call answers the questions about all interfaces. A failed read comes back as
// an error, distinct from false, and the name must match in full.
CallResult<bool> ObjectFacts::has(const char* interfaceName) {
    if (!interfaces_)
        interfaces_ = std::make_unique<CallResult<std::vector<std::string>>>(readInterfaces(ctx_, ref_));
    if (interfaces_->failed()) return interfaces_->error();
    const auto& names = interfaces_->value();
    return std::find(names.begin(), names.end(), interfaceName) != names.end();
}

}  // namespace platform::atspi
