// The element factory: what kind of control an element is (ElementKind, which picks the state
// words and the larger-text window's icon) and which OndixElement class reads it.
//
// Callers classify first and pass the kind in: ClassifyElement, then CreateElement. `element` must
// have been fetched with the reader's cache request (the class name and the control type are read
// from its cache).
#pragma once

#include "reader/elements/OndixElement.h"

// ElementKind values.
enum : std::int32_t {
    kKindNone = 0,  // nothing in particular (also the result of a failure)
    kKindButton = 1,
    kToggleOn = 2,  // button or check box
    kToggleOff = 3,
    kRadioSelected = 4,
    kRadioNotSelected = 5,
    kMenuItem = 6,
    kMenuItemChecked = 7,
    kMenuItemSelected = 8,
    kMenuItemExpanded = 9,
    kMenuItemCollapsed = 10,
    kComboBox = 11,
    kSpinner = 12,
    kSlider = 13,
    kListItem = 14,
    kListItemSelected = 15,
    kListItemSelectable = 16,
    kListItemExpanded = 17,
    kListItemCollapsed = 18,
    kTreeItem = 19,
    kTreeItemExpanded = 20,
    kTreeItemCollapsed = 21,
    kTabItem = 22,
    kPane = 23,
    kEdit = 24,
    kEditableDocument = 25,  // a document that is not read-only
    kDataItem = 26,
    kHyperlink = 27,
};

// The kind of an element of control type `controlType`, from its current pattern states, its
// legacy state bits and (for types the table does not name) its cached class name. 0 for a null
// element and on any exception.
std::int32_t ClassifyElement(const platform::ElementPtr& element, platform::ControlTypeId controlType);

// A new element of the class that reads this control, carrying one reference for the caller; null
// for a null element or when anything fails. `walker` and `cacheRequest` are used only to find
// whether a data item has a first child.
OndixElement* CreateElement(const platform::ElementPtr& element, platform::ControlTypeId controlType,
                            std::int32_t elementKind, const platform::TreeWalkerPtr& walker,
                            const platform::CacheRequest* cacheRequest);
