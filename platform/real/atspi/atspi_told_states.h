// The states applications told by their events (checked, pressed, selected) for each object: such a
// state holds for its object over a state set read without it, until the application tells it gone.
// Some applications tell a state by its event while the state set they answer lacks it (a chosen
// radio menu item told checked each time it is highlighted).
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/automation/automation_types.h"
#include "platform/real/atspi/atspi_bus.h"
#include "platform/real/atspi/atspi_roles.h"

namespace platform::atspi {

class ToldStates {
public:
    // The application told `state` (a state's name as its event gives it) on or off for the object;
    // states other than checked, pressed and selected are not kept.
    void note(const ObjectRef& ref, const char* state, bool on);
    // The states as read, with those told on for the object added.
    CallResult<StateSet> appliedTo(const ObjectRef& ref, CallResult<StateSet> states) const;
    // A new bus names its objects afresh: nothing told before holds.
    void forget();

private:
    mutable std::mutex mutex_;
    std::map<std::string, StateSet> told_;  // by bus name and path: the states told on
};

}  // namespace platform::atspi
