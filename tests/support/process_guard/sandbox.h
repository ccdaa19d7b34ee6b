// The folders a test writes in: a home, the XDG folders and a temporary folder of its own, under
// one folder in $TMPDIR (or /tmp), given to the test through its environment, so that nothing the
// test or a service it starts writes lands in the home of whoever runs the tests. Removed with
// everything in it once the test's processes have ended, file systems mounted inside it (a FUSE
// mount a killed service left) unmounted first.
#pragma once

#include <string>

namespace guard {

class Sandbox {
public:
    // Makes the folders; empty path() when they could not be made (the test then runs without).
    Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& path() const { return path_; }
    // Sets HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME, XDG_RUNTIME_DIR, TMPDIR and
    // ONDIX_SANDBOX to the sandbox's folders; XDG_CACHE_HOME too unless it is set already (the
    // suite keeps what the programs cache in the build tree).
    void enter() const;
    // Unmounts what is mounted inside and removes the folder; false (and a message on stderr) when
    // something stayed.
    bool remove();

private:
    std::string path_;
};

}  // namespace guard
