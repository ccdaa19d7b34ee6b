// The patterns of the AT-SPI2 back end: which objects offer which pattern, and the patterns' reads,
// each asking the application now (mapping: automation_patterns.h).
#include <atspi/atspi-constants.h>

#include <cstdio>

#include "platform/automation/automation_patterns.h"
#include "platform/real/atspi/atspi_check_cells.h"
#include "platform/real/atspi/atspi_object.h"
#include "platform/real/atspi/atspi_patterns.h"

namespace platform::atspi {

namespace {

constexpr int kMaxContainerLevels = 16;  // parents climbed looking for a selection container
constexpr int kMaxSelected = 1000;       // selected children read at most
constexpr int kMaxActions = 16;          // actions looked at for an invoke action

// The reads every pattern of one object shares.
class ObjectPattern {
public:
    ObjectPattern(BackendPtr ctx, ObjectRef ref) : ctx_(std::move(ctx)), ref_(std::move(ref)) {}

protected:
    CallResult<StateSet> states() { return readStates(*ctx_, ref_); }
    CallResult<bool> state(int which) {
        auto s = states();
        if (s.failed()) return s.error();
        return s.value().has(which);
    }
    CallResult<std::vector<ElementPtr>> elements(CallResult<std::vector<ObjectRef>> refs) {
        if (refs.failed()) return refs.error();
        std::vector<ElementPtr> out;
        for (const ObjectRef& ref : refs.value()) out.push_back(ctx_->element(ref));
        return out;
    }

    BackendPtr ctx_;
    ObjectRef ref_;
};

class AtspiInvoke : public InvokePattern {
public:
    AtspiInvoke(const BackendPtr&, const ObjectRef&) {}
};

// The text of an edit field as its value.
class TextValue : public ValuePattern, ObjectPattern {
public:
    using ObjectPattern::ObjectPattern;
    CallResult<std::wstring> currentValue() override { return readWholeText(*ctx_, ref_); }
    CallResult<bool> currentIsReadOnly() override {
        auto editable = state(ATSPI_STATE_EDITABLE);
        if (editable.failed()) return editable.error();
        return !editable.value();
    }
};

// The Value interface in text form: its own text where the application gives one, else the number.
class NumberValue : public ValuePattern, ObjectPattern {
public:
    using ObjectPattern::ObjectPattern;
    CallResult<std::wstring> currentValue() override {
        auto text = ctx_->bus->property(ref_, kValue, "Text");
        if (text.ok() && g_variant_is_of_type(text.value().get(), G_VARIANT_TYPE_STRING)) {
            const gchar* s = g_variant_get_string(text.value().get(), nullptr);
            if (s && *s) return wide(s);
        } else if (text.failed() && text.error() != CallError::NotSupported) {
            return text.error();
        }
        auto number = readDoubleProperty(*ctx_, ref_, kValue, "CurrentValue");
        if (number.failed()) return number.error();
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g", number.value());
        return wide(buffer);
    }
    // A value control the user can reach is one the user can change.
    CallResult<bool> currentIsReadOnly() override {
        auto s = states();
        if (s.failed()) return s.error();
        return !(s.value().has(ATSPI_STATE_ENABLED) && s.value().has(ATSPI_STATE_SENSITIVE));
    }
};

// The value of a combo box without text of its own (a web page's select, GTK's and Qt's plain combo
// boxes): the name of the chosen item, which toolkits keep as the selection of the combo box or of
// the list or menu inside it. A tab list's value is its selected tab, the same way (a dialog that
// focuses its tab list reads which tab is shown).
class ChoiceValue : public ValuePattern, ObjectPattern {
public:
    using ObjectPattern::ObjectPattern;
    CallResult<std::wstring> currentValue() override {
        // A toolkit that names its combo boxes by their choice (Qt) says the choice so.
        if (ctx_->comboBoxNameIsItsChoice(ref_.bus).valueOr(false)) {
            auto role = readRole(*ctx_, ref_);
            if (role.failed()) return role.error();
            if (role.value() == ATSPI_ROLE_COMBO_BOX) return readString(*ctx_, ref_, "Name");
        }
        auto own = chosenName(ref_);
        if (own.failed() || !own.value().empty()) return own;
        auto list = readChildAt(*ctx_, ref_, 0);
        if (list.failed()) return list.error() == CallError::NotSupported ? CallResult<std::wstring>(std::wstring())
                                                                          : CallResult<std::wstring>(list.error());
        if (list.value().isNull()) return std::wstring();
        return chosenName(list.value());
    }
    CallResult<bool> currentIsReadOnly() override { return true; }

private:
    CallResult<std::wstring> chosenName(const ObjectRef& container) {
        ObjectFacts facts(*ctx_, container);
        auto has = facts.has(kSelection);
        if (has.failed()) return has.error();
        if (!has.value()) return std::wstring();
        auto child = readRef(ctx_->bus->call(container, kSelection, "GetSelectedChild", g_variant_new("(i)", 0),
                                             "((so))"));
        if (child.failed()) return child.error() == CallError::NotSupported ? CallResult<std::wstring>(std::wstring())
                                                                            : CallResult<std::wstring>(child.error());
        if (child.value().isNull()) return std::wstring();
        return readString(*ctx_, child.value(), "Name");
    }
};

class AtspiRangeValue : public RangeValuePattern, ObjectPattern {
public:
    using ObjectPattern::ObjectPattern;
    CallResult<double> currentValue() override { return readDoubleProperty(*ctx_, ref_, kValue, "CurrentValue"); }
};

class AtspiToggle : public TogglePattern, ObjectPattern {
public:
    using ObjectPattern::ObjectPattern;
    CallResult<ToggleState> currentToggleState() override {
        auto s = states();
        if (s.failed()) return s.error();
        return toggleStateOf(s.value());
    }
};

// Objects that open and close: those with the expandable state, and menus (a menu item with a
// submenu), which toolkits mark neither expandable nor expanded: a submenu is open while its items
// are shown.
bool expandable(std::uint32_t role, const StateSet& s) {
    return s.has(ATSPI_STATE_EXPANDABLE) || role == ATSPI_ROLE_MENU;
}

bool expandedByState(const StateSet& s) { return s.has(ATSPI_STATE_EXPANDABLE) || s.has(ATSPI_STATE_EXPANDED); }

CallResult<bool> submenuShown(Backend& ctx, const ObjectRef& menu) {
    auto first = readChildAt(ctx, menu, 0);
    if (first.failed()) return first.error() == CallError::NotSupported ? CallResult<bool>(false) : first.error();
    if (first.value().isNull()) return false;
    auto s = readStates(ctx, first.value());
    if (s.failed()) return s.error();
    return s.value().has(ATSPI_STATE_SHOWING);
}

// A menu item opens a submenu when its children are a menu or menu items: GTK 3 lists the submenu's
// items under it (its role is menu), Qt the submenu itself (a popup menu). GTK 4 gives every menu item
// its parts as children (a box, its label, its shortcut's label): they open nothing.
CallResult<bool> opensSubmenu(Backend& ctx, const ObjectRef& ref, std::uint32_t role) {
    if (role == ATSPI_ROLE_MENU) return true;
    if (!isMenuItemRole(role)) return false;
    auto first = readChildAt(ctx, ref, 0);
    if (first.failed()) return first.error() == CallError::NotSupported ? CallResult<bool>(false) : first.error();
    if (first.value().isNull()) return false;
    auto childRole = readRole(ctx, first.value());
    if (childRole.failed()) return childRole.error();
    return isMenuItemRole(childRole.value()) || childRole.value() == ATSPI_ROLE_POPUP_MENU;
}

CallResult<bool> expanded(Backend& ctx, const ObjectRef& ref, std::uint32_t role, const StateSet& s) {
    if (expandedByState(s)) return s.has(ATSPI_STATE_EXPANDED);
    if (!isMenuItemRole(role)) return false;
    auto submenu = opensSubmenu(ctx, ref, role);
    if (submenu.failed() || !submenu.value()) return submenu;
    return submenuShown(ctx, ref);
}

// The legacy state bits of an object, with the openness of a menu item's submenu.
CallResult<std::uint32_t> legacyStateRead(Backend& ctx, const ObjectRef& ref, std::uint32_t role, const StateSet& s) {
    std::uint32_t bits = legacyStateOf(role, s);
    if (expandedByState(s) || !isMenuItemRole(role)) return bits;
    auto submenu = opensSubmenu(ctx, ref, role);
    if (submenu.failed()) return submenu.error();
    if (!submenu.value()) return bits;
    auto open = submenuShown(ctx, ref);
    if (open.failed()) return open.error();
    return bits | (open.value() ? legacystate::Expanded : legacystate::Collapsed);
}

class AtspiExpandCollapse : public ExpandCollapsePattern, ObjectPattern {
public:
    using ObjectPattern::ObjectPattern;
    CallResult<ExpandCollapseState> currentExpandCollapseState() override {
        auto role = readRole(*ctx_, ref_);
        if (role.failed()) return role.error();
        auto s = states();
        if (s.failed()) return s.error();
        auto open = expanded(*ctx_, ref_, role.value(), s.value());
        if (open.failed()) return open.error();
        if (open.value()) return ExpandCollapseState::Expanded;
        if (s.value().has(ATSPI_STATE_EXPANDABLE)) return ExpandCollapseState::Collapsed;  // rows of flat trees
        auto count = readChildCount(*ctx_, ref_);
        if (count.failed()) return count.error();
        return count.value() > 0 ? ExpandCollapseState::Collapsed : ExpandCollapseState::LeafNode;
    }
};

class AtspiSelection : public SelectionPattern, ObjectPattern {
public:
    using ObjectPattern::ObjectPattern;
    CallResult<std::vector<ElementPtr>> currentSelection() override {
        auto count = readIntProperty(*ctx_, ref_, kSelection, "NSelectedChildren");
        if (count.failed()) return count.error();
        std::vector<ElementPtr> out;
        for (std::int32_t i = 0; i < count.value() && i < kMaxSelected; ++i) {
            auto child = readRef(ctx_->bus->call(ref_, kSelection, "GetSelectedChild", g_variant_new("(i)", i),
                                                 "((so))"));
            if (child.failed()) return child.error();
            if (!child.value().isNull()) out.push_back(ctx_->element(child.value()));
        }
        return out;
    }
};

class AtspiSelectionItem : public SelectionItemPattern, ObjectPattern {
public:
    using ObjectPattern::ObjectPattern;
    // A radio button or radio menu item is chosen when checked (toolkits mark it so, not selected).
    CallResult<bool> currentIsSelected() override {
        auto s = states();
        if (s.failed()) return s.error();
        if (s.value().has(ATSPI_STATE_SELECTED)) return true;
        auto role = readRole(*ctx_, ref_);
        if (role.failed()) return role.error();
        return isRadioRole(role.value()) && s.value().has(ATSPI_STATE_CHECKED);
    }
    CallResult<ElementPtr> currentSelectionContainer() override {
        ObjectRef at = ref_;
        for (int level = 0; level < kMaxContainerLevels; ++level) {
            auto parent = readParent(*ctx_, at);
            if (parent.failed()) return parent.error();
            if (parent.value().isNull() || parent.value().bus != ref_.bus) break;
            ObjectFacts facts(*ctx_, parent.value());
            auto has = facts.has(kSelection);
            if (has.failed()) return has.error();
            if (has.value()) return ctx_->element(parent.value());
            at = parent.value();
        }
        return ElementPtr();
    }
};

class AtspiWindow : public WindowPattern, ObjectPattern {
public:
    using ObjectPattern::ObjectPattern;
    CallResult<bool> currentIsModal() override { return state(ATSPI_STATE_MODAL); }
};

class AtspiTableItem : public TableItemPattern, ObjectPattern {
public:
    using ObjectPattern::ObjectPattern;
    CallResult<std::vector<ElementPtr>> currentColumnHeaderItems() override { return headers("GetColumnHeaderCells"); }
    CallResult<std::vector<ElementPtr>> currentRowHeaderItems() override { return headers("GetRowHeaderCells"); }

private:
    CallResult<std::vector<ElementPtr>> headers(const char* method) {
        return elements(readRefs(ctx_->bus->call(ref_, kTableCell, method, nullptr, "(a(so))")));
    }
};

class AtspiLegacy : public LegacyAccessiblePattern, ObjectPattern {
public:
    using ObjectPattern::ObjectPattern;
    CallResult<std::int32_t> currentRole() override {
        auto role = readRole(*ctx_, ref_);
        if (role.failed()) return role.error();
        return legacyRoleOf(role.value());
    }
    CallResult<std::uint32_t> currentState() override {
        auto role = readRole(*ctx_, ref_);
        if (role.failed()) return role.error();
        auto s = states();
        if (s.failed()) return s.error();
        return legacyStateRead(*ctx_, ref_, role.value(), s.value());
    }
};

bool isWindowRole(std::uint32_t role) {
    return role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_DIALOG || role == ATSPI_ROLE_WINDOW ||
           role == ATSPI_ROLE_ALERT || role == ATSPI_ROLE_FILE_CHOOSER;
}

bool isToggleRole(std::uint32_t role) {
    return role == ATSPI_ROLE_CHECK_BOX || role == ATSPI_ROLE_TOGGLE_BUTTON || role == ATSPI_ROLE_CHECK_MENU_ITEM;
}

bool isEditRole(std::uint32_t role) {
    return role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_PASSWORD_TEXT || role == ATSPI_ROLE_TEXT ||
           role == ATSPI_ROLE_DOCUMENT_TEXT;
}

// Invoke: an action named "click", "press" or "activate" in any case (the names, not their
// translations).
CallResult<bool> hasInvokeAction(Backend& ctx, const ObjectRef& ref) {
    auto count = readIntProperty(ctx, ref, kAction, "NActions");
    if (count.failed()) return count.error();
    for (std::int32_t i = 0; i < count.value() && i < kMaxActions; ++i) {
        auto reply = ctx.bus->call(ref, kAction, "GetName", g_variant_new("(i)", i), "(s)");
        if (reply.failed()) return reply.error();
        const gchar* name = nullptr;
        g_variant_get(reply.value().get(), "(&s)", &name);
        // Qt names its actions "Press", GTK "click": the case does not matter.
        for (const char* invoke : {"click", "press", "activate"})
            if (name && g_ascii_strcasecmp(name, invoke) == 0) return true;
    }
    return false;
}

// "<Alt>p" (the mnemonic part of a key binding "mnemonic;sequence;shortcut") as "Alt+P".
std::wstring accessKeyText(const std::string& binding) {
    std::string mnemonic = binding.substr(0, binding.find(';'));
    std::wstring out;
    std::size_t at = 0;
    while (at < mnemonic.size() && mnemonic[at] == '<') {
        const std::size_t close = mnemonic.find('>', at);
        if (close == std::string::npos) break;
        std::string modifier = mnemonic.substr(at + 1, close - at - 1);
        if (modifier == "Control" || modifier == "Primary") modifier = "Ctrl";
        out += wide(modifier.c_str()) + L"+";
        at = close + 1;
    }
    std::wstring key = wide(mnemonic.substr(at).c_str());
    if (key.empty()) return {};
    if (key.size() == 1) key[0] = wchar_t(g_unichar_toupper(gunichar(key[0])));
    return out + key;
}

// The access key: the mnemonic of the first action's key binding; "" where there is none.
CallResult<std::wstring> readAccessKey(Backend& ctx, const ObjectRef& ref, ObjectFacts& facts) {
    auto has = facts.has(kAction);
    if (has.failed()) return has.error();
    if (!has.value()) return std::wstring();
    auto reply = ctx.bus->call(ref, kAction, "GetKeyBinding", g_variant_new("(i)", 0), "(s)");
    if (reply.failed()) return reply.error() == CallError::NotSupported ? CallResult<std::wstring>(std::wstring())
                                                                        : CallResult<std::wstring>(reply.error());
    const gchar* binding = nullptr;
    g_variant_get(reply.value().get(), "(&s)", &binding);
    return accessKeyText(binding ? binding : "");
}

// A check box, toggle button or check menu item, or a push button that toggles (a toolkit may give
// its toggle buttons that role: Backend::pushButtonToggles).
CallResult<bool> isToggle(Backend& ctx, const ObjectRef& ref, ObjectFacts& facts) {
    auto role = facts.role();
    if (role.failed()) return role.error();
    if (isToggleRole(role.value())) return true;
    if (role.value() != ATSPI_ROLE_PUSH_BUTTON) return false;
    auto s = facts.states();
    if (s.failed()) return s.error();
    return ctx.pushButtonToggles(ref, s.value());
}

template <class P>
CallResult<PatternPtr> offerIf(CallResult<bool> offered, const BackendPtr& ctx, const ObjectRef& ref) {
    if (offered.failed()) return offered.error();
    if (!offered.value()) return PatternPtr();
    return PatternPtr(std::make_shared<P>(ctx, ref));
}

CallResult<bool> roleIs(ObjectFacts& facts, bool (*test)(std::uint32_t)) {
    auto role = facts.role();
    if (role.failed()) return role.error();
    return test(role.value());
}

CallResult<bool> stateIs(ObjectFacts& facts, int which) {
    auto s = facts.states();
    if (s.failed()) return s.error();
    return s.value().has(which);
}

}  // namespace

ToggleState toggleStateOf(const StateSet& s) {
    if (s.has(ATSPI_STATE_INDETERMINATE)) return ToggleState::Indeterminate;
    return s.has(ATSPI_STATE_CHECKED) || s.has(ATSPI_STATE_PRESSED) ? ToggleState::On : ToggleState::Off;
}

std::uint32_t legacyStateOf(std::uint32_t role, const StateSet& s) {
    std::uint32_t bits = 0;
    // A menu item is selected while highlighted, which legacy states call hot, not selected.
    if (s.has(ATSPI_STATE_SELECTED) && !isMenuItemRole(role)) bits |= legacystate::Selected;
    if (s.has(ATSPI_STATE_FOCUSED)) bits |= legacystate::Focused;
    if (s.has(ATSPI_STATE_CHECKED)) bits |= legacystate::Checked;
    // A submenu's openness needs a call: the ExpandCollapse pattern tells it.
    if (expandedByState(s)) bits |= s.has(ATSPI_STATE_EXPANDED) ? legacystate::Expanded : legacystate::Collapsed;
    return bits;
}

std::int32_t legacyRoleOf(std::uint32_t role) {
    // Only the dialog role matters to the program; everything else reads as a client area (10).
    return role == ATSPI_ROLE_DIALOG || role == ATSPI_ROLE_ALERT || role == ATSPI_ROLE_FILE_CHOOSER
               ? kLegacyRoleDialog
               : 10;
}

CallResult<PatternPtr> findPattern(const BackendPtr& ctx, const ObjectRef& ref, PatternId id, ObjectFacts& facts) {
    switch (id) {
    case pattern::Invoke: {
        auto has = facts.has(kAction);
        if (has.failed() || !has.value()) return has.failed() ? CallResult<PatternPtr>(has.error()) : PatternPtr();
        return offerIf<AtspiInvoke>(hasInvokeAction(*ctx, ref), ctx, ref);
    }
    case pattern::Value: {
        // A button, check box, radio button, menu item, link or tab shows no value: its text is its
        // label (Firefox gives its buttons, links and tabs the label's text, editable), and its Value
        // interface holds no number it shows (LibreOffice's toolbar buttons give their checked state,
        // 0 or 1).
        auto pressable = roleIs(facts, [](std::uint32_t role) {
            return role == ATSPI_ROLE_PUSH_BUTTON || isToggleRole(role) || isRadioRole(role) || isMenuItemRole(role) ||
                   role == ATSPI_ROLE_LINK || role == ATSPI_ROLE_PAGE_TAB;
        });
        if (pressable.failed()) return pressable.error();
        if (pressable.value()) return PatternPtr();
        auto text = facts.has(kText);
        if (text.failed()) return text.error();
        if (text.value()) {
            auto editable = facts.has(kEditableText);
            if (editable.failed()) return editable.error();
            auto edit = roleIs(facts, isEditRole);
            if (edit.failed()) return edit.error();
            if (editable.value() || edit.value()) return PatternPtr(std::make_shared<TextValue>(ctx, ref));
            // A spreadsheet's cell (LibreOffice) has a number value too, 0 for a cell holding text: its
            // text, as shown, is its value.
            auto cell = roleIs(facts, [](std::uint32_t role) { return role == ATSPI_ROLE_TABLE_CELL; });
            if (cell.failed()) return cell.error();
            if (cell.value()) {
                auto number = facts.has(kValue);
                if (number.failed()) return number.error();
                if (number.value()) return PatternPtr(std::make_shared<TextValue>(ctx, ref));
            }
        }
        auto combo = roleIs(facts, [](std::uint32_t role) {
            return role == ATSPI_ROLE_COMBO_BOX || role == ATSPI_ROLE_PAGE_TAB_LIST;
        });
        if (combo.failed()) return combo.error();
        if (combo.value()) return PatternPtr(std::make_shared<ChoiceValue>(ctx, ref));
        return offerIf<NumberValue>(facts.has(kValue), ctx, ref);
    }
    case pattern::RangeValue: return offerIf<AtspiRangeValue>(facts.has(kValue), ctx, ref);
    case pattern::Toggle: {
        auto toggles = isToggle(*ctx, ref, facts);
        if (toggles.ok() && !toggles.value()) toggles = isCheckCell(*ctx, ref, facts);  // a check column's cell
        return offerIf<AtspiToggle>(toggles, ctx, ref);
    }
    case pattern::ExpandCollapse: {
        auto role = facts.role();
        if (role.failed()) return role.error();
        auto s = facts.states();
        if (s.failed()) return s.error();
        if (!expandable(role.value(), s.value())) {
            auto submenu = opensSubmenu(*ctx, ref, role.value());
            if (submenu.failed()) return submenu.error();
            if (!submenu.value()) return PatternPtr();
        }
        return PatternPtr(std::make_shared<AtspiExpandCollapse>(ctx, ref));
    }
    case pattern::Selection: return offerIf<AtspiSelection>(facts.has(kSelection), ctx, ref);
    case pattern::SelectionItem: {
        auto selectable = stateIs(facts, ATSPI_STATE_SELECTABLE);
        if (selectable.ok() && !selectable.value()) selectable = roleIs(facts, isRadioRole);
        return offerIf<AtspiSelectionItem>(selectable, ctx, ref);
    }
    case pattern::Window: return offerIf<AtspiWindow>(roleIs(facts, isWindowRole), ctx, ref);
    case pattern::TableItem: return offerIf<AtspiTableItem>(facts.has(kTableCell), ctx, ref);
    case pattern::LegacyIAccessible: {
        auto role = facts.role();  // any live object
        if (role.failed()) return role.error();
        return PatternPtr(std::make_shared<AtspiLegacy>(ctx, ref));
    }
    case pattern::Text:
    case pattern::Text2: {
        auto has = facts.has(kText);
        if (has.failed()) return has.error();
        if (!has.value()) return PatternPtr();
        auto links = facts.has(kHypertext);
        if (links.failed()) return links.error();
        return makeTextPattern(ctx, ref, links.value(), id);
    }
    default: return PatternPtr();
    }
}

CallResult<PropertyValue> readPatternProperty(const BackendPtr& ctx, const ObjectRef& ref, PropertyId id,
                                          ObjectFacts& facts) {
    auto find = [&](PatternId pattern) { return findPattern(ctx, ref, pattern, facts); };
    // The value through the pattern `P`; no value when the object does not offer it.
    auto through = [&](PatternId pattern, auto read) -> CallResult<PropertyValue> {
        auto found = find(pattern);
        if (found.failed()) return found.error();
        if (!found.value()) return PropertyValue();
        return read(*found.value());
    };
    auto wrap = [](auto result) -> CallResult<PropertyValue> {
        if (result.failed()) return result.error();
        return PropertyValue(std::move(result).value());
    };
    switch (id) {
    case property::IsTextPatternAvailable:
    case property::IsTextPattern2Available: {
        auto has = facts.has(kText);
        if (has.failed()) return has.error();
        return PropertyValue(has.value());
    }
    case property::ValueValue:
        return through(pattern::Value, [&](AutomationPattern& p) {
            return wrap(static_cast<ValuePattern&>(p).currentValue());
        });
    case property::ValueIsReadOnly:
        return through(pattern::Value, [&](AutomationPattern& p) {
            return wrap(static_cast<ValuePattern&>(p).currentIsReadOnly());
        });
    case property::RangeValueValue:
        return through(pattern::RangeValue, [&](AutomationPattern& p) {
            return wrap(static_cast<RangeValuePattern&>(p).currentValue());
        });
    case property::ToggleState:
        return through(pattern::Toggle, [&](AutomationPattern& p) -> CallResult<PropertyValue> {
            auto state = static_cast<TogglePattern&>(p).currentToggleState();
            if (state.failed()) return state.error();
            return PropertyValue(std::int32_t(state.value()));
        });
    case property::ExpandCollapseState:
        return through(pattern::ExpandCollapse, [&](AutomationPattern& p) -> CallResult<PropertyValue> {
            auto state = static_cast<ExpandCollapsePattern&>(p).currentExpandCollapseState();
            if (state.failed()) return state.error();
            return PropertyValue(std::int32_t(state.value()));
        });
    case property::SelectionItemIsSelected:
        return through(pattern::SelectionItem, [&](AutomationPattern& p) {
            return wrap(static_cast<SelectionItemPattern&>(p).currentIsSelected());
        });
    case property::LegacyIAccessibleName: return wrap(readString(*ctx, ref, "Name"));
    case property::AccessKey: return wrap(readAccessKey(*ctx, ref, facts));
    case property::LegacyIAccessibleRole: {
        auto role = facts.role();
        if (role.failed()) return role.error();
        return PropertyValue(legacyRoleOf(role.value()));
    }
    case property::LegacyIAccessibleState: {
        auto role = facts.role();
        if (role.failed()) return role.error();
        auto s = facts.states();
        if (s.failed()) return s.error();
        auto bits = legacyStateRead(*ctx, ref, role.value(), s.value());
        if (bits.failed()) return bits.error();
        return PropertyValue(std::int32_t(bits.value()));
    }
    default: return PropertyValue();
    }
}

}  // namespace platform::atspi
