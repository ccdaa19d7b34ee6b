// The user a check of root's runs as: a user id of its own for the run, from the range service
// managers keep for users made only for a process (61184-65519), that no account, group and running
// process has, with the group id of the same number. The id is held by a lock under a folder only
// root may enter (/run/ondix-check-users), so two runs at once never share it; nobody can become it,
// so no other process may signal, trace or limit the check.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace ondixcheck {

class CheckUser {
public:
    // A free id, held until the lease is destroyed; null (with the reason in `why`) when none is
    // free or the lock folder is not root's alone. Root only.
    static std::unique_ptr<CheckUser> Take(std::string& why);
    ~CheckUser();
    CheckUser(const CheckUser&) = delete;
    CheckUser& operator=(const CheckUser&) = delete;

    uid_t uid() const { return id_; }
    gid_t gid() const { return id_; }

private:
    CheckUser(int folder, int lock, uid_t id) : folder_(folder), lock_(lock), id_(id) {}
    int folder_;
    int lock_;
    uid_t id_;
};

}  // namespace ondixcheck
