// The single-instance lock file left behind by an instance that has ended: removed only when no
// process holds its lock and it carries a process id.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "shell/app/InstanceLock.h"
#include "test_support.h"

namespace {

enum class Holder { None, RecordLock, Flock };

// A process that holds the file's lock, the way a running instance does, until the object goes.
class LockHoldingProcess {
public:
    LockHoldingProcess(const std::string& path, Holder holder) {
        if (holder == Holder::None) return;
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);  // the parent's close of its end is the signal to let go
            const int fd = ::open(path.c_str(), O_RDWR);
            struct flock record{};
            record.l_type = F_WRLCK;
            record.l_whence = SEEK_SET;
            const bool locked = fd >= 0 && (holder == Holder::RecordLock ? ::fcntl(fd, F_SETLK, &record) == 0
                                                                         : ::flock(fd, LOCK_EX | LOCK_NB) == 0);
            char c = locked ? 1 : 0;
            (void)!::write(ready[1], &c, 1);
            (void)!::read(release[0], &c, 1);
            _exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char c = 0;
        locked_ = ::read(ready[0], &c, 1) == 1 && c == 1;
        ::close(ready[0]);
    }
    ~LockHoldingProcess() {
        if (pid_ <= 0) return;
        ::close(release_);
        ::waitpid(pid_, nullptr, 0);
    }
    bool locked() const { return locked_; }

private:
    pid_t pid_ = 0;
    int release_ = -1;
    bool locked_ = false;
};

}  // namespace

TEST(InstanceLock, OnlyAFileThatNobodyHoldsAndThatNamesAProcessIsRemoved) {
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
        Holder holder;
        bool removed;
    };
    const Case cases[] = {
        {"a process id, nobody holds it", "4242", Holder::None, true},
        {"a process id, a running instance holds it", "4242", Holder::RecordLock, false},
        {"a process id, held with flock", "4242", Holder::Flock, false},
        {"no process id yet: an instance is starting", "", Holder::None, false},
        {"no file", nullptr, Holder::None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir("ondix-instance-lock");
        const std::string path = dir / "Ondix-user";
        if (c.content) testsupport::writeFile(path, std::string(c.content) + std::string(1, '\0'));
        LockHoldingProcess holder(path, c.holder);
        if (c.holder != Holder::None) { ASSERT_TRUE(holder.locked()); }
        EXPECT_EQ(RemoveStaleInstanceLock(path), c.removed);
        EXPECT_EQ(testsupport::fileExists(path), c.content && !c.removed);
    }
}
