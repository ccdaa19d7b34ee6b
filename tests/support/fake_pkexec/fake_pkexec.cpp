// Stands in for pkexec in the elevation tests, installed set-user-id root by a test that runs as root:
// it runs the program named by its first argument (a whole path) as root, as pkexec does, without
// asking: with root's identity and home, PKEXEC_UID naming the caller, and of the caller's
// environment only what pkexec keeps too (the language) and the service stand-in's test authority.
#include <grp.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] != '/' || ::geteuid() != 0) return 127;
    const uid_t caller = ::getuid();
    std::vector<std::string> kept;
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "ONDIX_TEST_CA_FILE"})
        if (const char* value = std::getenv(name)) kept.push_back(std::string(name) + "=" + value);
    ::clearenv();
    for (std::string& entry : kept) ::putenv(entry.data());
    ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    ::setenv("HOME", "/root", 1);
    ::setenv("USER", "root", 1);
    ::setenv("LOGNAME", "root", 1);
    ::setenv("PKEXEC_UID", std::to_string(caller).c_str(), 1);
    if (::setgroups(0, nullptr) != 0 || ::setgid(0) != 0 || ::setuid(0) != 0) return 127;
    ::execv(argv[1], argv + 1);
    return 127;
}
