// Reads of one accessible object over the private bus.
#include "platform/real/atspi/atspi_object.h"

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace platform::atspi {

// Asks AT-SPI objects for their properties over D-Bus and turns the replies into plain values or a
// CallError. Small builders describe a call without sending it and parsers decode its reply, so
// the same pair serves a single read, a batch and the facts that ObjectFacts keeps. States and
// names pass through one more step, which reads them as the application's toolkit means them, so
// the toolkit must be known first and is asked for in the same batch when it is not. Backend
// remembers process ids, toolkits, toggle buttons and the focus told by events, under mutexes that
// are not held during a bus call.
std::wstring wide(const char* utf8) {
    if (!utf8) return {};
    glong count = 0;
    gunichar* chars = g_utf8_to_ucs4_fast(utf8, -1, &count);
    std::wstring text(chars, chars + count);
    g_free(chars);
    return text;
}

// Only describes the call; the reply type "(au)" must stay in step with what parseStates unpacks.
Bus::Call statesCall(const ObjectRef& ref) { return {ref, kAccessible, "GetState", nullptr, "(au)"}; }

// Besides decoding, this turns a defunct object into ElementNotAvailable, so a caller that checks
// for failure never works with the states of an object that is gone.
CallResult<StateSet> parseStates(CallResult<VariantPtr> reply) {
    if (reply.failed()) return reply.error();
    StateSet states;
    GVariantIter* iter = nullptr;
    g_variant_get(reply.value().get(), "(au)", &iter);
    guint32 word = 0;
    // AT-SPI sends the states as two 32-bit words. The limit keeps a longer array from writing
    // past them, and a shorter one just ends the loop early.
    for (int i = 0; i < 2 && g_variant_iter_next(iter, "u", &word); ++i) states.words[i] = word;
    g_variant_iter_free(iter);
    if (states.has(ATSPI_STATE_DEFUNCT)) return CallError::ElementNotAvailable;
    return states;
}

// Asks for screen coordinates. Some toolkits answer relative to the window all the same; the caret
// code in atspi_legacy.cpp adds the window's place for those.
Bus::Call extentsCall(const ObjectRef& ref) {
    return {ref, kComponent, "GetExtents", g_variant_new("(u)", ATSPI_COORD_TYPE_SCREEN), "((iiii))"};
}

// The rectangle comes as a structure inside the reply's tuple, hence the double brackets, unlike
// the four bare numbers of GetCharacterExtents.
CallResult<RectD> parseExtents(CallResult<VariantPtr> reply) {
    if (reply.failed()) return reply.error();
    gint32 x = 0, y = 0, w = 0, h = 0;
    g_variant_get(reply.value().get(), "((iiii))", &x, &y, &w, &h);
    return RectD{double(x), double(y), double(w), double(h)};
}

namespace {

// The bound on the remembered toggle buttons; pushButtonToggles empties the whole set when it is
// reached.
constexpr std::size_t kMaxToggleButtons = 4096;

// An application names the desktop by the registry's unique bus name: the parent of its root
// object is a root object of another bus. That is the desktop, named as the back end names it, so
// that a climb up the tree reaches the same element as the root element.
CallResult<ObjectRef> parentOf(const ObjectRef& child, CallResult<ObjectRef> parent) {
    // The path alone does not tell the desktop, since each application's root object has the same
    // one; the differing bus name does.
    if (parent.ok() && parent.value().path == desktopRef().path && parent.value().bus != child.bus) return desktopRef();
    // An application's root object stands on the desktop whatever it says: Qt names no parent for it.
    if (child.path == desktopRef().path && child != desktopRef()) return desktopRef();
    return parent;
}

bool listed(const std::vector<std::string>& interfaces, const char* name) {
    return std::find(interfaces.begin(), interfaces.end(), name) != interfaces.end();
}

// Sends one described call by itself, for reads that have nothing to share a round trip with.
CallResult<VariantPtr> callOne(Backend& ctx, Bus::Call c) {
    return ctx.bus->call(c.object, c.interfaceName, c.method, c.params, c.replyType);
}

// A read whose answer the application's toolkit decides how to take (states, a name): while that
// toolkit is not known, it is asked in the same round trip, so that the two come, or fail, together.
CallResult<VariantPtr> callKnowingToolkit(Backend& ctx, Bus::Call c) {
    auto ask = ctx.toolkitCall(c.object.bus);
    if (!ask) return callOne(ctx, c);
    // The toolkit question goes first, so replies[0] is its answer and replies[1] the caller's.
    auto replies = ctx.bus->callAll({*ask, c});
    // Kept before the caller's reply is returned, so that the statesAsMeant or nameAsMeant that
    // follows finds the toolkit of a unique bus name in memory and needs no second round trip.
    ctx.keepToolkit(c.object.bus, Bus::unboxProperty(std::move(replies[0])));
    return std::move(replies[1]);
}

// This builder and the next two are shared by the single reads, ObjectFacts::prefetch and
// addKeptFactCalls, so a changed reply type needs the matching parser changed with it.
Bus::Call roleCall(const ObjectRef& ref) { return {ref, kAccessible, "GetRole", nullptr, "(u)"}; }
Bus::Call interfacesCall(const ObjectRef& ref) { return {ref, kAccessible, "GetInterfaces", nullptr, "(as)"}; }
Bus::Call localizedRoleCall(const ObjectRef& ref) {
    return {ref, kAccessible, "GetLocalizedRoleName", nullptr, "(s)"};
}

CallResult<std::uint32_t> parseRole(CallResult<VariantPtr> reply) {
    if (reply.failed()) return reply.error();
    guint32 role = 0;
    g_variant_get(reply.value().get(), "(u)", &role);
    return role;
}

// The names in the loop point into the reply and are copied into the vector; only the iterator has
// to be freed.
CallResult<std::vector<std::string>> parseInterfaces(CallResult<VariantPtr> reply) {
    if (reply.failed()) return reply.error();
    std::vector<std::string> names;
    GVariantIter* iter = nullptr;
    g_variant_get(reply.value().get(), "(as)", &iter);
    const gchar* name = nullptr;
    while (g_variant_iter_loop(iter, "&s", &name)) names.emplace_back(name);
    g_variant_iter_free(iter);
    return names;
}

// A string property's value (unboxed).
CallResult<std::wstring> parseString(CallResult<VariantPtr> value) {
    if (value.failed()) return value.error();
    // A property arrives as a variant that may hold any type, so the type is tested before the
    // string is taken out; another type is a failed read, not an empty text.
    if (!g_variant_is_of_type(value.value().get(), G_VARIANT_TYPE_STRING)) return CallError::Failed;
    return wide(g_variant_get_string(value.value().get(), nullptr));
}

// The name is borrowed from the reply, and wide() copies it before the reply is released.
CallResult<std::wstring> parseLocalizedRole(CallResult<VariantPtr> reply) {
    if (reply.failed()) return reply.error();
    const gchar* name = nullptr;
    g_variant_get(reply.value().get(), "(&s)", &name);
    return wide(name);
}

}  // namespace

CallResult<std::uint32_t> readRole(Backend& ctx, const ObjectRef& ref) {
    return parseRole(callOne(ctx, roleCall(ref)));
}

CallResult<StateSet> readStates(Backend& ctx, const ObjectRef& ref) {
    // Read from the inside out: the reply is parsed, then changed to what the toolkit means, and
    // the told states are applied last. ObjectFacts::prefetch keeps the same order, so both ways
    // of reading agree.
    return ctx.toldStates.appliedTo(ref, ctx.statesAsMeant(ref.bus, parseStates(callKnowingToolkit(ctx, statesCall(ref)))));
}

CallResult<std::wstring> readWholeText(Backend& ctx, const ObjectRef& ref) {
    // An end of -1 asks AT-SPI for everything up to the end of the text. Toolkits with the quirk
    // tested below need the real length, at the price of a second call.
    gint32 end = -1;
    if (ctx.textQuirks(ref.bus).wholeTextNeedsLength) {
        auto count = readIntProperty(ctx, ref, kText, "CharacterCount");
        if (count.failed()) return count.error();
        end = count.value();
    }
    auto reply = ctx.bus->call(ref, kText, "GetText", g_variant_new("(ii)", 0, end), "(s)");
    if (reply.failed()) return reply.error();
    const gchar* text = nullptr;
    g_variant_get(reply.value().get(), "(&s)", &text);
    return wide(text);
}

CallResult<std::wstring> readString(Backend& ctx, const ObjectRef& ref, const char* name) {
    // Only the name depends on the toolkit; other string properties are read directly and returned
    // as given. The comparison is by content, so callers need not pass the same literal.
    if (std::strcmp(name, "Name") != 0) return parseString(ctx.bus->property(ref, kAccessible, name));
    return ctx.nameAsMeant(ref.bus,
                           parseString(Bus::unboxProperty(callKnowingToolkit(ctx, Bus::propertyCall(ref, kAccessible, name)))));
}

// Takes both shapes in which a reference arrives: wrapped in a tuple as a method's reply, or bare
// as an unboxed property.
CallResult<ObjectRef> readRef(CallResult<VariantPtr> reply) {
    if (reply.failed()) return reply.error();
    GVariant* v = reply.value().get();
    if (g_variant_is_of_type(v, G_VARIANT_TYPE("((so))"))) {
        // The child value is a new reference of its own, so it needs an owner while it is decoded.
        VariantPtr inner(g_variant_get_child_value(v, 0));
        return refFromVariant(inner.get());
    }
    return refFromVariant(v);
}

CallResult<std::vector<ObjectRef>> readRefs(CallResult<VariantPtr> reply) {
    if (reply.failed()) return reply.error();
    // Checked first because unpacking with a format that does not fit the value is an error in
    // GLib.
    if (!g_variant_is_of_type(reply.value().get(), G_VARIANT_TYPE("(a(so))"))) return CallError::Failed;
    std::vector<ObjectRef> refs;
    GVariantIter* iter = nullptr;
    g_variant_get(reply.value().get(), "(a(so))", &iter);
    const gchar* bus = nullptr;
    const gchar* path = nullptr;
    while (g_variant_iter_loop(iter, "(&s&o)", &bus, &path)) {
        ObjectRef ref{bus, path};
        // Null references are dropped, so a position in the result need not be the child's index
        // in its container.
        if (!ref.isNull()) refs.push_back(std::move(ref));
    }
    g_variant_iter_free(iter);
    return refs;
}

CallResult<ObjectRef> readParent(Backend& ctx, const ObjectRef& ref) {
    // The desktop is the top of the tree. It answers with a null reference and without a call,
    // which is what ends a climb through the parents.
    if (ref == desktopRef()) return ObjectRef{};
    return parentOf(ref, readRef(ctx.bus->property(ref, kAccessible, "Parent")));
}

CallResult<std::int32_t> Backend::processIdOf(const std::string& busName) {
    {
        // The lock covers only the lookup. It is released before the bus is asked, so a slow
        // answer holds up no other thread; two threads may then both ask, and the second stores
        // over the first.
        std::lock_guard<std::mutex> lock(pidMutex_);
        if (auto it = pids_.find(busName); it != pids_.end()) return it->second;
    }
    auto pid = bus->processIdOf(busName);
    // Only unique names, which begin with ':', are kept: a well-known name can pass to another
    // process, while a bus does not give a unique name out twice. Failures are not kept, so the
    // next call asks again.
    if (pid.ok() && !busName.empty() && busName[0] == ':') {
        std::lock_guard<std::mutex> lock(pidMutex_);
        pids_[busName] = pid.value();
    }
    return pid;
}

namespace {
// The toolkit's name is a property of the application's root object, whichever of its objects is
// being read.
Bus::Call toolkitNameCall(const std::string& busName) {
    return Bus::propertyCall(ObjectRef{busName, "/org/a11y/atspi/accessible/root"}, "org.a11y.atspi.Application",
                             "ToolkitName");
}
}  // namespace

CallResult<std::string> Backend::toolkitOf(const std::string& busName) {
    {
        std::lock_guard<std::mutex> lock(pidMutex_);
        if (auto it = toolkits_.find(busName); it != toolkits_.end()) return it->second;
    }
    // Without a bus the toolkit is an empty name rather than an error.
    if (!bus) return std::string();
    // Runs after the lock is released because keepToolkit takes the same mutex, which cannot be
    // locked twice by one thread.
    return keepToolkit(busName, Bus::unboxProperty(callOne(*this, toolkitNameCall(busName))));
}

// Gives the question to add to a batch, or nothing when the toolkit is already known or nobody can
// be asked. The answer must be handed to keepToolkit.
std::optional<Bus::Call> Backend::toolkitCall(const std::string& busName) {
    if (!bus || busName.empty()) return std::nullopt;
    {
        std::lock_guard<std::mutex> lock(pidMutex_);
        if (toolkits_.count(busName)) return std::nullopt;
    }
    return toolkitNameCall(busName);
}

CallResult<std::string> Backend::keepToolkit(const std::string& busName, CallResult<VariantPtr> name) {
    // An application that refuses the question (no Application interface) has no toolkit of its own
    // to read by; one that did not answer in time is asked again by the next read.
    if (name.failed()) return name.error() == CallError::Timeout ? name.error() : CallResult<std::string>(std::string());
    // A value of another type counts as an empty toolkit name.
    std::string toolkit = g_variant_is_of_type(name.value().get(), G_VARIANT_TYPE_STRING)
                              ? g_variant_get_string(name.value().get(), nullptr)
                              : "";
    std::lock_guard<std::mutex> lock(pidMutex_);
    // The same rule as for process ids: only a unique bus name is remembered, while the answer
    // itself is returned either way.
    if (!busName.empty() && busName[0] == ':') toolkits_[busName] = toolkit;
    return toolkit;
}

// This and the similar questions below pass on a failure to read the toolkit, so a caller can tell
// "not known" from "no".
CallResult<bool> Backend::countsUtf16(const std::string& busName) {
    auto toolkit = toolkitOf(busName);
    if (toolkit.failed()) return toolkit.error();
    return atspi::countsUtf16Offsets(toolkit.value().c_str());
}

CallResult<bool> Backend::answersStringAtOffset(const std::string& busName) {
    auto toolkit = toolkitOf(busName);
    if (toolkit.failed()) return toolkit.error();
    // The namespace must be written out: the bare name would find this member, which accepts a C
    // string too, and call itself without end.
    return atspi::answersStringAtOffset(toolkit.value().c_str());
}

CallResult<bool> Backend::makesRowsPerRequest(const std::string& busName) {
    auto toolkit = toolkitOf(busName);
    if (toolkit.failed()) return toolkit.error();
    return atspi::makesRowObjectsPerRequest(toolkit.value().c_str());
}

// Differs from its neighbours in hiding a failure: when the toolkit cannot be read, the default
// quirks apply and the text is still read.
TextQuirks Backend::textQuirks(const std::string& busName) {
    auto toolkit = toolkitOf(busName);
    return toolkit.ok() ? atspi::textQuirksOf(toolkit.value().c_str()) : TextQuirks();
}

CallResult<StateSet> Backend::statesAsMeant(const std::string& busName, CallResult<StateSet> states) {
    // A failed read is passed on at once, without asking for the toolkit.
    if (states.failed()) return states;
    // States or a name as the application gives them, when its toolkit is not known, may say what its
    // toolkit does not mean ("unavailable", a class name read as a name): they count as unread.
    auto toolkit = toolkitOf(busName);
    if (toolkit.failed()) return toolkit.error();
    return atspi::statesAsMeant(toolkit.value().c_str(), states.value());
}

CallResult<std::wstring> Backend::nameAsMeant(const std::string& busName, CallResult<std::wstring> name) {
    // An empty name has nothing to reinterpret, so it costs no question either.
    if (name.failed() || name.value().empty()) return name;
    auto toolkit = toolkitOf(busName);
    if (toolkit.failed()) return toolkit.error();
    return atspi::nameAsMeant(toolkit.value().c_str(), std::move(name).value());
}

CallResult<bool> Backend::namesMayBeRichText(const std::string& busName) {
    auto toolkit = toolkitOf(busName);
    if (toolkit.failed()) return toolkit.error();
    return atspi::namesMayBeRichText(toolkit.value().c_str());
}

CallResult<bool> Backend::comboBoxNameIsItsChoice(const std::string& busName) {
    auto toolkit = toolkitOf(busName);
    if (toolkit.failed()) return toolkit.error();
    return atspi::comboBoxNameIsItsChoice(toolkit.value().c_str());
}

CallResult<bool> Backend::tellsInnerTextFocusAsLoss(const std::string& busName) {
    auto toolkit = toolkitOf(busName);
    if (toolkit.failed()) return toolkit.error();
    return atspi::tellsInnerTextFocusAsLoss(toolkit.value().c_str());
}

CallResult<bool> Backend::pressedPushButtonsToggle(const std::string& busName) {
    auto toolkit = toolkitOf(busName);
    if (toolkit.failed()) return toolkit.error();
    return atspi::pressedPushButtonsToggle(toolkit.value().c_str());
}

// A button shows that it toggles only while it is pressed, so this remembers what it has seen.
// Released and never seen pressed, it gives false; once pressed, it gives true and is noted;
// released again, it still gives true. For toolkits whose pressed push buttons do not toggle, the
// answer is false and nothing is noted.
CallResult<bool> Backend::pushButtonToggles(const ObjectRef& ref, const StateSet& states) {
    auto toggles = pressedPushButtonsToggle(ref.bus);
    if (toggles.failed() || !toggles.value()) return toggles;
    // A line break can stand neither in a bus name nor in an object path, so two different objects
    // cannot share a key.
    const std::string key = ref.bus + '\n' + ref.path;
    std::lock_guard<std::mutex> lock(togglesMutex_);
    if (!states.has(ATSPI_STATE_PRESSED)) return toggleButtons_.count(key) != 0;
    // Emptying the set bounds the memory; a forgotten button counts as a toggle again once it is
    // seen pressed.
    if (toggleButtons_.size() >= kMaxToggleButtons) toggleButtons_.clear();
    toggleButtons_.insert(key);
    return true;
}

// The toggle buttons go too, since their keys begin with a bus name. The two mutexes are taken one
// after the other and never together, so no locking order has to be kept.
void Backend::forgetBusNames() {
    {
        std::lock_guard<std::mutex> lock(pidMutex_);
        pids_.clear();
        toolkits_.clear();
    }
    std::lock_guard<std::mutex> lock(togglesMutex_);
    toggleButtons_.clear();
}

void Backend::noteFocus(const ObjectRef& ref, bool gained, bool throughPart) {
    std::lock_guard<std::mutex> lock(focusMutex_);
    // A gain replaces whatever was held, but a loss counts only for the object held now. If B
    // gains the focus before the loss of A is told, that late loss leaves B in place.
    if (gained) {
        focusedByEvent_ = ref;
        throughPart_ = throughPart;
    } else if (focusedByEvent_ == ref) {
        focusedByEvent_ = ObjectRef{};
        throughPart_ = false;
    }
}

bool Backend::focusedThroughPart(const ObjectRef& ref) const {
    std::lock_guard<std::mutex> lock(focusMutex_);
    // After a loss the held reference is null, so without the first test a null reference would
    // compare equal to it; focusedByEvent needs the same test.
    return !ref.isNull() && focusedByEvent_ == ref && throughPart_;
}

bool Backend::focusedByEvent(const ObjectRef& ref) const {
    std::lock_guard<std::mutex> lock(focusMutex_);
    return !ref.isNull() && focusedByEvent_ == ref;
}

CallResult<std::int32_t> readChildCount(Backend& ctx, const ObjectRef& ref) {
    return readIntProperty(ctx, ref, kAccessible, "ChildCount");
}

CallResult<ObjectRef> readChildAt(Backend& ctx, const ObjectRef& ref, std::int32_t index) {
    return readRef(ctx.bus->call(ref, kAccessible, "GetChildAtIndex", g_variant_new("(i)", index), "((so))"));
}

// The index is handed on as the application gives it, so a negative one arrives as a value and not
// as an error.
CallResult<std::int32_t> readIndexInParent(Backend& ctx, const ObjectRef& ref) {
    auto reply = ctx.bus->call(ref, kAccessible, "GetIndexInParent", nullptr, "(i)");
    if (reply.failed()) return reply.error();
    gint32 index = -1;
    g_variant_get(reply.value().get(), "(i)", &index);
    return index;
}

// One call brings the whole list, however long it is; readFirstChildren is the bounded way.
CallResult<std::vector<ObjectRef>> readChildren(Backend& ctx, const ObjectRef& ref) {
    return readRefs(ctx.bus->call(ref, kAccessible, "GetChildren", nullptr, "(a(so))"));
}

CallResult<std::vector<ObjectRef>> readFirstChildren(Backend& ctx, const ObjectRef& container, std::int32_t limit) {
    auto count = readChildCount(ctx, container);
    if (count.failed()) return count.error();
    std::vector<Bus::Call> calls;
    // With 250 children and a limit of 64 this asks for the indexes 0 to 63, all in one batch. A
    // count of zero or less asks for none.
    for (std::int32_t i = 0; i < std::min(count.value(), limit); ++i)
        calls.push_back({container, kAccessible, "GetChildAtIndex", g_variant_new("(i)", i), "((so))"});
    std::vector<ObjectRef> children;
    for (auto& reply : ctx.bus->callAll(std::move(calls))) {
        auto child = readRef(std::move(reply));
        // One failed child fails the whole read, so a caller never takes a list with a gap for a
        // complete one.
        if (child.failed()) return child.error();
        // A container that names itself as its child would lead a walk round in circles, so it is
        // dropped along with null references. The result can therefore be shorter than the number
        // asked for.
        if (!child.value().isNull() && child.value() != container) children.push_back(child.value());
    }
    return children;
}

CallResult<ChildRoles> readChildRoles(Backend& ctx, const ObjectRef& container, std::int32_t limit) {
    ChildRoles out;
    auto count = readChildCount(ctx, container);
    if (count.failed()) return count.error();
    // Over the limit the result is empty, not cut short: 65 children with a limit of 64 give
    // nothing here, where readFirstChildren would give 64.
    if (count.value() <= 0 || count.value() > limit) return out;
    auto children = readFirstChildren(ctx, container, count.value());
    if (children.failed()) return children.error();
    std::vector<Bus::Call> calls;
    for (const ObjectRef& child : children.value()) calls.push_back({child, kAccessible, "GetRole", nullptr, "(u)"});
    auto roles = ctx.bus->callAll(std::move(calls));
    for (std::size_t i = 0; i < roles.size(); ++i) {
        if (roles[i].failed()) {
            // A child that refuses its role is merely left out, but a timeout fails the whole
            // read.
            if (roles[i].error() == CallError::Timeout) return CallError::Timeout;
            continue;
        }
        guint32 role = 0;
        g_variant_get(roles[i].value().get(), "(u)", &role);
        // Both vectors grow together, so refs[i] and roles[i] describe the same child even after
        // others were left out.
        out.refs.push_back(children.value()[i]);
        out.roles.push_back(role);
    }
    return out;
}

CallResult<std::vector<ObjectRef>> readLabelChildren(Backend& ctx, const ObjectRef& container, std::int32_t limit) {
    // The limit works as in readChildRoles: a container with more children than that yields no
    // labels at all. The labels keep the order of the children.
    auto children = readChildRoles(ctx, container, limit);
    if (children.failed()) return children.error();
    std::vector<ObjectRef> labels;
    for (std::size_t i = 0; i < children.value().refs.size(); ++i)
        if (children.value().roles[i] == ATSPI_ROLE_LABEL) labels.push_back(children.value().refs[i]);
    return labels;
}

// Gives one result for each reference, in the same order, with a failure standing in its own
// place. labelBeside relies on this when it takes the first result as the control's.
std::vector<CallResult<RectD>> readExtentsOf(Backend& ctx, const std::vector<ObjectRef>& refs) {
    std::vector<Bus::Call> calls;
    for (const ObjectRef& ref : refs) calls.push_back(extentsCall(ref));
    std::vector<CallResult<RectD>> out;
    for (auto& reply : ctx.bus->callAll(std::move(calls))) out.push_back(parseExtents(std::move(reply)));
    return out;
}

namespace {

// The first of a container's first `limit` children whose states hold `one` or `other`, their states
// asked in one batch; null when there is none.
CallResult<ObjectRef> firstChildShowing(Backend& ctx, const ObjectRef& container, std::int32_t limit,
                                        AtspiStateType one, AtspiStateType other) {
    auto listed = readFirstChildren(ctx, container, limit);
    if (listed.failed()) return listed.error();
    const std::vector<ObjectRef>& children = listed.value();
    std::vector<Bus::Call> stateCalls;
    for (const ObjectRef& child : children) stateCalls.push_back(statesCall(child));
    // All the states are asked before any is looked at, which costs one round trip instead of one
    // for each child up to the match.
    auto states = ctx.bus->callAll(std::move(stateCalls));
    for (std::size_t i = 0; i < states.size(); ++i) {
        auto set = parseStates(std::move(states[i]));
        // A child whose states cannot be read, or that is defunct, is passed over and does not end
        // the search.
        if (set.ok() && (set.value().has(one) || set.value().has(other))) return children[i];
    }
    return ObjectRef{};
}

}  // namespace

CallResult<ObjectRef> readFocusedItem(Backend& ctx, const ObjectRef& container, std::int32_t limit) {
    // The selected child is tried first because it is often the focused one and takes far fewer
    // calls than going through the children.
    auto selected = readRef(ctx.bus->call(container, kSelection, "GetSelectedChild", g_variant_new("(i)", 0), "((so))"));
    if (selected.ok() && !selected.value().isNull() && selected.value() != container) {
        auto states = readStates(ctx, selected.value());
        // Selection alone is not enough: an item can be selected while the focus stands on
        // another.
        if (states.ok() && states.value().has(ATSPI_STATE_FOCUSED)) return selected.value();
    }
    // Reached after any failure above as well, such as a container without the Selection
    // interface. One state is sought, so it is given twice.
    return firstChildShowing(ctx, container, limit, ATSPI_STATE_FOCUSED, ATSPI_STATE_FOCUSED);
}

CallResult<ObjectRef> readShownTab(Backend& ctx, const ObjectRef& tabList, std::int32_t limit) {
    auto selected = readRef(ctx.bus->call(tabList, kSelection, "GetSelectedChild", g_variant_new("(i)", 0), "((so))"));
    // Here the selection itself is the answer, so unlike in readFocusedItem no states are checked.
    if (selected.ok() && !selected.value().isNull() && selected.value() != tabList) return selected.value();
    // A timeout is returned rather than followed by more calls to an application that is not
    // answering. Other failures fall through to the children's states.
    if (selected.failed() && selected.error() == CallError::Timeout) return selected.error();
    // The first child with either state wins; a selected tab gets no preference over a focused one
    // before it.
    return firstChildShowing(ctx, tabList, limit, ATSPI_STATE_SELECTED, ATSPI_STATE_FOCUSED);
}

CallResult<RectD> readExtents(Backend& ctx, const ObjectRef& ref) { return parseExtents(callOne(ctx, extentsCall(ref))); }

CallResult<std::vector<std::string>> readInterfaces(Backend& ctx, const ObjectRef& ref) {
    return parseInterfaces(callOne(ctx, interfacesCall(ref)));
}

CallResult<std::map<std::string, std::string>> readAttributes(Backend& ctx, const ObjectRef& ref) {
    auto reply = ctx.bus->call(ref, kAccessible, "GetAttributes", nullptr, "(a{ss})");
    if (reply.failed()) return reply.error();
    // Should a key come twice, the later value replaces the earlier.
    std::map<std::string, std::string> attributes;
    GVariantIter* iter = nullptr;
    g_variant_get(reply.value().get(), "(a{ss})", &iter);
    const gchar* key = nullptr;
    const gchar* value = nullptr;
    while (g_variant_iter_loop(iter, "{&s&s}", &key, &value)) attributes[key] = value;
    g_variant_iter_free(iter);
    return attributes;
}

CallResult<std::map<std::uint32_t, std::vector<ObjectRef>>> readRelations(Backend& ctx, const ObjectRef& ref) {
    auto reply = ctx.bus->call(ref, kAccessible, "GetRelationSet", nullptr, "(a(ua(so)))");
    if (reply.failed()) return reply.error();
    std::map<std::uint32_t, std::vector<ObjectRef>> relations;
    GVariantIter* kinds = nullptr;
    g_variant_get(reply.value().get(), "(a(ua(so)))", &kinds);
    guint32 kind = 0;
    GVariantIter* objects = nullptr;
    // The plain "next" call hands over a new inner iterator for each relation, which is why it is
    // freed by hand below; the "loop" variant would free it itself, and the two must not be mixed.
    while (g_variant_iter_next(kinds, "(ua(so))", &kind, &objects)) {
        const gchar* bus = nullptr;
        const gchar* path = nullptr;
        while (g_variant_iter_next(objects, "(&s&o)", &bus, &path)) {
            ObjectRef target{bus, path};
            // The entry is made only when a target is stored, so a relation with nothing but null
            // targets is absent from the map, and one listed twice collects the targets of both.
            if (!target.isNull()) relations[kind].push_back(std::move(target));
        }
        g_variant_iter_free(objects);
    }
    g_variant_iter_free(kinds);
    return relations;
}

CallResult<std::vector<ObjectRef>> readRelationTargets(Backend& ctx, const ObjectRef& ref, std::uint32_t type) {
    auto relations = readRelations(ctx, ref);
    if (relations.failed()) return relations.error();
    auto it = relations.value().find(type);
    // A relation the object does not have is an empty list, not an error.
    return it == relations.value().end() ? std::vector<ObjectRef>() : it->second;
}

CallResult<std::int32_t> readIntProperty(Backend& ctx, const ObjectRef& ref, const char* interfaceName,
                                         const char* name) {
    auto value = ctx.bus->property(ref, interfaceName, name);
    if (value.failed()) return value.error();
    // Only a signed 32-bit integer is accepted; a property of any other type, even an unsigned
    // number, is a failed read.
    if (!g_variant_is_of_type(value.value().get(), G_VARIANT_TYPE_INT32)) return CallError::Failed;
    return g_variant_get_int32(value.value().get());
}

CallResult<double> readDoubleProperty(Backend& ctx, const ObjectRef& ref, const char* interfaceName,
                                      const char* name) {
    auto value = ctx.bus->property(ref, interfaceName, name);
    if (value.failed()) return value.error();
    // As strict as the integer read: a whole number sent as an integer is not converted.
    if (!g_variant_is_of_type(value.value().get(), G_VARIANT_TYPE_DOUBLE)) return CallError::Failed;
    return g_variant_get_double(value.value().get());
}

// Fills the wanted facts that are still unread, in one round trip where calls are needed. A
// failure is stored like a value, so a fact is not asked again by this object, and what it holds
// is a snapshot from the first read. The facts are bits, so several can be asked for at once.
void ObjectFacts::prefetch(unsigned facts) {
    // Each fact: whether it is wanted and still unread, the call that reads it, and where its reply goes.
    struct Wanted {
        Bus::Call call;
        // Stores the reply in its member; it runs before prefetch returns.
        std::function<void(CallResult<VariantPtr>)> keep;
    };
    std::vector<Wanted> wanted;
    // States and the name are read as the toolkit means them: it is asked with them while not known.
    if (((facts & States) && !states_) || ((facts & Name) && !name_))
        if (auto ask = ctx_.toolkitCall(ref_.bus))
            wanted.push_back({*ask, [this](auto r) { ctx_.keepToolkit(ref_.bus, Bus::unboxProperty(std::move(r))); }});
    if ((facts & Role) && !role_) wanted.push_back({roleCall(ref_), [this](auto r) { role_ = parseRole(std::move(r)); }});
    if ((facts & States) && !states_)
        wanted.push_back(
            {statesCall(ref_), [this](auto r) {
                 // The toolkit question, when there is one, stands first in the list, so its
                 // answer is already kept when this runs.
                 states_ = ctx_.toldStates.appliedTo(ref_, ctx_.statesAsMeant(ref_.bus, parseStates(std::move(r))));
             }});
    if ((facts & Interfaces) && !interfaces_)
        wanted.push_back({interfacesCall(ref_), [this](auto r) { interfaces_ = parseInterfaces(std::move(r)); }});
    if ((facts & Name) && !name_)
        wanted.push_back({Bus::propertyCall(ref_, kAccessible, "Name"),
                          [this](auto r) {
                              name_ = ctx_.nameAsMeant(ref_.bus, parseString(Bus::unboxProperty(std::move(r))));
                          }});
    // Must come before the next test, which then finds the parent filled in and sends no call.
    if ((facts & Parent) && !parent_ && ref_ == desktopRef()) parent_ = CallResult<ObjectRef>(ObjectRef{});
    if ((facts & Parent) && !parent_)
        wanted.push_back({Bus::propertyCall(ref_, kAccessible, "Parent"),
                          [this](auto r) { parent_ = parentOf(ref_, readRef(Bus::unboxProperty(std::move(r)))); }});
    if ((facts & LocalizedRole) && !localizedRole_)
        wanted.push_back(
            {localizedRoleCall(ref_), [this](auto r) { localizedRole_ = parseLocalizedRole(std::move(r)); }});
    // An application's root object has no place on the screen (no Component), and neither has an
    // object whose interfaces are known to lack it: asking would only fail, and GTK logs a warning
    // for each such call.
    if ((facts & Extents) && !extents_ && !hasComponent()) extents_ = CallResult<RectD>(CallError::NotSupported);
    // Interfaces asked for in this same batch are not known yet, so the extents are still asked
    // for. Only interfaces read earlier spare an object without Component the call.
    if ((facts & Extents) && !extents_)
        wanted.push_back({extentsCall(ref_), [this](auto r) { extents_ = parseExtents(std::move(r)); }});
    // With all facts known this returns without touching the bus, which makes the accessors below
    // cheap to call repeatedly.
    if (wanted.empty()) return;
    if (wanted.size() == 1) {
        wanted.front().keep(callOne(ctx_, wanted.front().call));
        return;
    }
    std::vector<Bus::Call> calls;
    for (const Wanted& w : wanted) calls.push_back(w.call);
    auto replies = ctx_.bus->callAll(std::move(calls));
    // Replies match the calls by position, and they are kept in list order, the toolkit's first.
    for (std::size_t i = 0; i < wanted.size(); ++i) wanted[i].keep(std::move(replies[i]));
}

// Appends the calls in a fixed order, whatever the order of the bits: for Name and Role together,
// the role comes first. A caller that tells replies apart by position depends on this order. The
// States bit adds no call.
void addKeptFactCalls(std::vector<Bus::Call>& calls, const ObjectRef& ref, unsigned facts) {
    if (facts & ObjectFacts::Role) calls.push_back(roleCall(ref));
    if (facts & ObjectFacts::Interfaces) calls.push_back(interfacesCall(ref));
    if (facts & ObjectFacts::Name) calls.push_back(Bus::propertyCall(ref, kAccessible, "Name"));
    if (facts & ObjectFacts::Parent) calls.push_back(Bus::propertyCall(ref, kAccessible, "Parent"));
    if (facts & ObjectFacts::LocalizedRole) calls.push_back(localizedRoleCall(ref));
    if (facts & ObjectFacts::Extents) calls.push_back(extentsCall(ref));
}

bool ObjectFacts::hasComponent() const {
    // Only applications' root objects are ruled out by their path; the desktop shares that path
    // and goes on to the tests below.
    if (ref_.path == desktopRef().path && ref_ != desktopRef()) return false;
    if (!interfaces_ || interfaces_->failed()) return true;  // unknown: ask
    return listed(interfaces_->value(), kComponent);
}

// The accessors share one pattern: prefetch leaves the fact filled, with a value or an error, so
// the optional can be read without a test.
CallResult<std::uint32_t> ObjectFacts::role() {
    prefetch(Role);
    return *role_;
}

CallResult<StateSet> ObjectFacts::states() {
    prefetch(States);
    return *states_;
}

CallResult<bool> ObjectFacts::has(const char* interfaceName) {
    prefetch(Interfaces);
    // Failing to read the interfaces is reported as an error, so it is not mistaken for an object
    // that lacks the interface.
    if (interfaces_->failed()) return interfaces_->error();
    return listed(interfaces_->value(), interfaceName);
}

CallResult<std::wstring> ObjectFacts::name() {
    prefetch(Name);
    return *name_;
}

CallResult<ObjectRef> ObjectFacts::parent() {
    prefetch(Parent);
    return *parent_;
}

CallResult<std::wstring> ObjectFacts::localizedRoleName() {
    prefetch(LocalizedRole);
    return *localizedRole_;
}

CallResult<RectD> ObjectFacts::extents() {
    // For an object known to have no Component this stores NotSupported without a call.
    prefetch(Extents);
    return *extents_;
}

}  // namespace platform::atspi
