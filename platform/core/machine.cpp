// Machine: the accessor, and the real back end over getifaddrs, /proc/net, the boot-time clock
// and /dev/disk/by-uuid.
#include "platform/core/machine.h"

#include <dirent.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "platform/core/backend.h"
#include "platform/fake/fake_machine.h"

namespace platform {
namespace {

BackendSlot<Machine, FakeMachine>& machineSlot() {
    static auto* slot = new BackendSlot<Machine, FakeMachine>;
    return *slot;
}

constexpr unsigned kRouteUp = 0x1;  // RTF_UP

// The connectivity answer a test gives the real binaries, or -1. A set-user-id start ignores it.
int testConnectivity() {
    if (::getuid() != ::geteuid()) return -1;
    const char* value = std::getenv("ONDIX_TEST_CONNECTIVITY");
    // One digit 0-3; the first character is looked at before the second (the value may be empty).
    if (!value || value[0] < '0' || value[0] > '3' || value[1] != '\0') return -1;
    return value[0] - '0';
}

// Interfaces of a default route, IPv4 and IPv6, that are up.
bool hasDefaultRoute(const std::set<std::string>& upInterfaces) {
    {
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...  (hexadecimal fields)
        std::ifstream in("/proc/net/route");
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string iface, destination, gateway, flags, refCount, use, metric, mask;
            if (!(fields >> iface >> destination >> gateway >> flags >> refCount >> use >> metric >> mask)) continue;
            const unsigned long flagBits = std::strtoul(flags.c_str(), nullptr, 16);
            if (destination == "00000000" && mask == "00000000" && (flagBits & kRouteUp) &&
                upInterfaces.count(iface))
                return true;
        }
    }
    {
        // destination prefix-length source source-length next-hop metric refcount use flags iface
        std::ifstream in("/proc/net/ipv6_route");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string destination, prefix, source, sourcePrefix, nextHop, metric, refCount, use, flags, iface;
            if (!(fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >> refCount >> use >>
                  flags >> iface))
                continue;
            const unsigned long flagBits = std::strtoul(flags.c_str(), nullptr, 16);
            if (destination == std::string(32, '0') && prefix == "00" && (flagBits & kRouteUp) &&
                upInterfaces.count(iface))
                return true;
        }
    }
    return false;
}

class SystemMachine : public Machine {
public:
    int connectivity() override {
        const int scripted = testConnectivity();
        if (scripted >= 0) return scripted;
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0) return kConnectivityTestFailed;
        std::set<std::string> up;
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            const unsigned flags = a->ifa_flags;
            if ((flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK)) up.insert(a->ifa_name);
        }
        ::freeifaddrs(list);
        if (up.empty()) return kNotConnected;
        return hasDefaultRoute(up) ? kConnectedToInternet : kLocalNetworkOnly;
    }

    std::uint64_t uptimeMilliseconds() override {
        timespec now{};
        if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return 0;
        return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    }

    std::string rootVolumeId() override {
        struct stat root{};
        if (::stat("/", &root) != 0) return {};
        // The UUID of the block device that holds the root file system.
        if (DIR* dir = ::opendir("/dev/disk/by-uuid")) {
            std::string found;
            while (dirent* entry = ::readdir(dir)) {
                if (entry->d_name[0] == '.') continue;
                struct stat device{};
                const std::string path = std::string("/dev/disk/by-uuid/") + entry->d_name;
                if (::stat(path.c_str(), &device) == 0 && S_ISBLK(device.st_mode) && device.st_rdev == root.st_dev) {
                    found = entry->d_name;
                    break;
                }
            }
            ::closedir(dir);
            if (!found.empty()) return found;
        }
        // No block device (a container's root): the file system's own identifier.
        struct statvfs fs{};
        if (::statvfs("/", &fs) != 0 || fs.f_fsid == 0) return {};
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(fs.f_fsid));
        return text;
    }
};

}  // namespace

void systemVersion(int& major, int& minor, int& micro) {
    major = minor = micro = 0;
    utsname names{};
    if (::uname(&names) != 0) return;
    std::sscanf(names.release, "%d.%d.%d", &major, &minor, &micro);
}

std::shared_ptr<Machine> machine() { return machineSlot().get(); }
void setMachine(std::shared_ptr<Machine> backend) { machineSlot().set(std::move(backend)); }

std::shared_ptr<Machine> makeSystemMachine() { return std::make_shared<SystemMachine>(); }

}  // namespace platform
