/*
 * Keeps the process-wide registry back end in one slot, which the getter and the setter share.
 */
#include "platform/core/registry.h"

#include "platform/core/backend.h"
#include "platform/fake/fake_registry.h"

namespace platform {

namespace {

BackendSlot<Registry, FakeRegistry>& registrySlot() {
    // Never deleted, so it outlives static destructors.
    static auto* slot = new BackendSlot<Registry, FakeRegistry>;
    return *slot;
}

}  // namespace

std::shared_ptr<Registry> registry() { return registrySlot().get(); }
void setRegistry(std::shared_ptr<Registry> backend) { registrySlot().set(std::move(backend)); }

}  // namespace platform
