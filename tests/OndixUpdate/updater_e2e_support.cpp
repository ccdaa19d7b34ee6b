#include "updater_e2e_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace updatertest {

const char* const kMdt = "2024-03-01T09:30:00+0900";
const std::time_t kMdtSeconds = 1709253000;
const std::time_t kOldTime = 1600000000;
const char* const kTitle = "Ondix Update";

std::string Item(const std::string& path, const std::string& name, std::size_t size, const std::string& extra) {
    return R"({"path": ")" + path + R"(", "name": ")" + name + R"(", "mdt": ")" + kMdt + R"(", "size": )" +
           std::to_string(size) + extra + "}";
}

std::string Bytes(char seed, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 13);
    return bytes;
}

std::vector<int> ProcessesOf(const std::string& image) {
    std::vector<int> pids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code error;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
        if (!error && exe == image) pids.push_back(std::stoi(name));
    }
    return pids;
}

void UpdaterE2E::SetUp() {
    ASSERT_TRUE(service.started()) << service.error();
    service.writeMachineRegistry(box.MachineRegistry());
    testsupport::placeProgram(testsupport::binDir() + "/OndixUpdate", box.prog + "/OndixUpdate");
    // OndixAdmin's test build: it trusts the stand-in's authority also when it runs as root.
    testsupport::placeProgram(std::getenv("ONDIX_ADMIN_TEST_BUILD"), box.prog + "/OndixAdmin");
    // Beside it, what loads a language file before OndixAdmin installs it.
    testsupport::placeProgram(testsupport::binDir() + "/OndixCheck", box.prog + "/OndixCheck");
    UseRecordingProgram(box.prog + "/Ondix");
    box.extraEnv = {"ONDIX_TEST_CONNECTIVITY=0", "ONDIX_TEST_CA_FILE=" + service.trustedAuthority(),
                    "XDG_CONFIG_HOME=" + box.home + "/.config", "LANGUAGE=", "LANG=en_US.UTF-8",
                    "ONDIX_RECORD_FILE=" + record};
}

// The main program the updater restarts as it ends writes its record as it starts: were it still
// starting while the sandbox is removed, its record would leave the sandbox's folder behind. It ends
// by itself at once; a main program left running is ended.
void UpdaterE2E::TearDown() {
    const std::string mainProgram = box.prog + "/Ondix";
    testsupport::waitFor([&] { return ProcessesOf(mainProgram).empty(); }, std::chrono::seconds(2));
    for (int pid : ProcessesOf(mainProgram)) ::kill(pid, SIGKILL);
    EXPECT_TRUE(testsupport::waitFor([&] { return ProcessesOf(mainProgram).empty(); }, std::chrono::seconds(10)))
        << "a main program started from the sandbox did not end";
}

void UpdaterE2E::UseRecordingProgram(const std::string& at) const {
    testsupport::placeProgram(std::getenv("ONDIX_RECORDING_PROGRAM"), at);
}

void UpdaterE2E::WriteManifest(const std::vector<std::string>& items) const {
    std::string text = R"({"items": [)";
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + items[i];
    testsupport::writeFile(Manifest(), text + "]}");
    // The service's copy, which the main program downloaded: OndixAdmin takes the items from it.
    service.putFile("ondix_win/items.json", text + "]}");
}

// (The process helper puts the sandbox's main program after the launcher; the updater never reads
// past its first argument.)
std::unique_ptr<apptest::AppProcess> UpdaterE2E::Start(const std::vector<std::string>& arguments) const {
    std::vector<std::string> launcher = asUser;
    launcher.push_back(box.prog + "/OndixUpdate");
    launcher.insert(launcher.end(), arguments.begin(), arguments.end());
    return std::make_unique<apptest::AppProcess>(box, std::vector<std::string>{}, launcher);
}

std::optional<int> UpdaterE2E::Run(const std::vector<std::string>& arguments) const {
    auto process = Start(arguments);
    std::optional<int> code;
    testsupport::waitFor(
        [&] {
            if ((code = process->WaitExit(std::chrono::milliseconds(1)))) return true;
            if (box.CountTrace("updater message") > 0) apptest::PressReturnIn(kTitle);
            return false;
        },
        std::chrono::seconds(120));
    if (!code) ADD_FAILURE() << "the updater did not end: " << process->Output();
    return code;
}

std::vector<Recorded> UpdaterE2E::Records() const {
    std::vector<Recorded> out;
    std::istringstream in(testsupport::readFile(record));
    for (std::string line; std::getline(in, line);) {
        Recorded r;
        std::istringstream fields(line);
        fields >> r.pid >> r.uid;
        std::getline(fields, r.arguments);
        if (!r.arguments.empty() && r.arguments[0] == ' ') r.arguments.erase(0, 1);
        out.push_back(r);
    }
    return out;
}

std::vector<Recorded> UpdaterE2E::WaitForRecords(std::size_t count) const {
    testsupport::waitFor([&] { return Records().size() >= count; }, std::chrono::seconds(15));
    return Records();
}

std::vector<std::string> UpdaterE2E::Descriptors() const {
    std::vector<std::string> out;
    std::istringstream in(testsupport::readFile(record + ".fds"));
    for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find(' ') + 1));
    return out;
}

int UpdaterE2E::FileRequests(const std::string& filePath) const {
    int count = 0;
    for (const auto& r : service.log())
        if (r.request == "getFile" && r.field("file_path") == filePath) ++count;
    return count;
}

}  // namespace updatertest
