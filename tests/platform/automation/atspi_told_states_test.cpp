// The states applications tell by their events hold for their object over a state set read without
// them, until told gone; other states and other objects are left as read.
#include <gtest/gtest.h>

#include <atspi/atspi-constants.h>

#include <string>
#include <vector>

#include "platform/real/atspi/atspi_told_states.h"

namespace {

using platform::atspi::ObjectRef;
using platform::atspi::StateSet;
using platform::atspi::ToldStates;

// Builds a set with a single state on, standing in for what was read from the application. The
// state must be non-negative and fall within the words the set has, as nothing here checks it.
StateSet withState(int state) {
    StateSet s;
    // Each word holds 32 states: state 37 would be bit 5 of words[1].
    s.words[state / 32] |= 1u << (state % 32);
    return s;
}

// One event, with the state given by its name as text; the result is looked up by the ATSPI_STATE_
// number instead.
struct Told {
    const char* state;
    bool on;
};

struct Case {
    const char* what;
    // Noted in this order, which matters: checked on, then off, ends with nothing held.
    std::vector<Told> told;
    StateSet read;
    int state;     // looked at in the result
    bool expected;
};

TEST(ToldStates, AStateToldOnHoldsUntilToldOff) {
    const ObjectRef item{":1.5", "/org/a11y/atspi/accessible/12"};
    const std::vector<Case> cases = {
        {"nothing told: as read", {}, StateSet(), ATSPI_STATE_CHECKED, false},
        {"checked told on", {{"checked", true}}, StateSet(), ATSPI_STATE_CHECKED, true},
        {"pressed told on", {{"pressed", true}}, StateSet(), ATSPI_STATE_PRESSED, true},
        {"selected told on", {{"selected", true}}, StateSet(), ATSPI_STATE_SELECTED, true},
        {"told on, then off", {{"checked", true}, {"checked", false}}, StateSet(), ATSPI_STATE_CHECKED, false},
        {"told off: the read state stays", {{"checked", false}}, withState(ATSPI_STATE_CHECKED), ATSPI_STATE_CHECKED,
         true},
        {"one state told off leaves another told on", {{"checked", true}, {"selected", true}, {"selected", false}},
         StateSet(), ATSPI_STATE_CHECKED, true},
        {"other states are not kept", {{"focused", true}}, StateSet(), ATSPI_STATE_FOCUSED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case, so that nothing told in one carries over to the next.
        ToldStates told;
        for (const Told& t : c.told) told.note(item, t.state, t.on);
        // Telling a state off only ends an earlier telling on; it does not clear a bit that was
        // read, so "checked" read on stays on.
        auto states = told.appliedTo(item, c.read);
        // A failure here ends the whole test, so the cases after it do not run.
        ASSERT_TRUE(states.ok());
        EXPECT_EQ(states.value().has(c.state), c.expected);
    }
}

TEST(ToldStates, OnlyTheToldObjectAndBusHoldIt) {
    ToldStates told;
    const ObjectRef item{":1.5", "/org/a11y/atspi/accessible/12"};
    told.note(item, "checked", true);
    EXPECT_FALSE(told.appliedTo({":1.5", "/org/a11y/atspi/accessible/13"}, StateSet()).value().has(ATSPI_STATE_CHECKED));
    // Same path under another bus name: the path alone does not identify an object.
    EXPECT_FALSE(told.appliedTo({":1.6", item.path}, StateSet()).value().has(ATSPI_STATE_CHECKED));
    told.forget();
    EXPECT_FALSE(told.appliedTo(item, StateSet()).value().has(ATSPI_STATE_CHECKED));
}

}  // namespace
