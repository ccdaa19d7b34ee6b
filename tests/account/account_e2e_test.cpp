// The real Ondix in a sandbox under Xvfb against the service stand-in: the guest session at start,
// a user signing in through the sign-in dialog and out again through the dashboard, a
// registration through its dialog, a service whose certificate is not trusted, and the update
// offered at start: a newer version's installer downloaded, verified and opened on the user's OK.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "base/DownloadedFiles.h"
#include "app_sandbox.h"
#include "service_standin.h"
#include "test_support.h"

using apptest::AppProcess;
using apptest::AppSandbox;
using apptest::Shell;
using apptest::WaitForWindow;
using apptest::WindowTitled;
using testsupport::ServiceStandIn;

namespace {

const char* const kUser = "jane@example.com";
const char* const kPassphrase = "correct horse";

// A root key's text in the settings file; nothing when the key is absent.
std::optional<std::string> RootValue(const std::string& settings, const std::string& key) {
    std::istringstream in(settings);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') break;
        if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

// The files below `folder` whose bytes hold `secret`.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& secret) {
    std::vector<std::string> out;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(secret) != std::string::npos) out.push_back(it->path().string());
    }
    return out;
}

// Clicks the account button of the dashboard: the title bar's button left of minimise and close.
bool ClickAccountButton() {
    std::string dashboard;
    if (!WaitForWindow("Ondix", dashboard)) return false;
    const std::string geometry = Shell("xdotool getwindowgeometry --shell " + dashboard);
    int x = 0, y = 0, width = 0;
    for (const char* line = geometry.c_str(); line && *line; line = std::strchr(line, '\n') ? std::strchr(line, '\n') + 1 : nullptr) {
        std::sscanf(line, "X=%d", &x);
        std::sscanf(line, "Y=%d", &y);
        std::sscanf(line, "WIDTH=%d", &width);
    }
    if (width == 0) return false;
    return std::system(("xdotool mousemove --sync " + std::to_string(x + width - 268) + " " + std::to_string(y + 40) +
                        " click 1")
                           .c_str()) == 0;
}

// Types into the focused field of the window, a Tab between texts, then the keys at the end.
bool TypeInto(const std::string& window, const std::vector<std::string>& texts, const std::string& endKeys) {
    // "type" takes every word after it as text: one xdotool run per step.
    std::string command = "timeout 20 xdotool windowfocus --sync " + window;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) command += " && xdotool key Tab";
        command += " && xdotool type --delay 10 '" + texts[i] + "'";
    }
    command += " && xdotool key " + endKeys;
    return std::system(command.c_str()) == 0;
}

class AccountE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.started()) << service.error();
        service.writeMachineRegistry(box.MachineRegistry());
        box.extraEnv = {"ONDIX_TEST_CONNECTIVITY=0", "ONDIX_TEST_CA_FILE=" + service.trustedAuthority(),
                        "XDG_CONFIG_HOME=" + box.home + "/.config", "LANGUAGE=", "LANG=en_US.UTF-8"};
    }
    // The session requests; the version check and the manifest download at start are left out.
    std::vector<testsupport::LoggedRequest> SessionLog() const {
        std::vector<testsupport::LoggedRequest> out;
        for (auto& r : service.log())
            if (r.request != "getClientVersionList" && r.request != "getFile") out.push_back(std::move(r));
        return out;
    }
    std::vector<std::string> SessionNames() const {
        std::vector<std::string> names;
        for (const auto& r : SessionLog()) names.push_back(r.request);
        return names;
    }
    bool WaitForRequests(std::size_t count) {
        return testsupport::waitFor([&] { return SessionLog().size() >= count; }, std::chrono::seconds(30));
    }
    // The stand-in records a request once its answer is sent: the program may act on the answer first.
    bool WaitForRequest(const std::string& name) {
        return testsupport::waitFor([&] {
            const std::vector<std::string> names = service.requestNames();
            return std::find(names.begin(), names.end(), name) != names.end();
        }, std::chrono::seconds(30));
    }

    ServiceStandIn service{[] {
        ServiceStandIn::Options options;
        options.users.push_back({kUser, kPassphrase, "Jane", R"({"plan": "basic"})"});
        return options;
    }()};
    AppSandbox box;
};

}  // namespace

TEST_F(AccountE2E, GuestAtStartThenAUserSignsInThroughTheDialogAndOutAgain) {
    AppProcess app(box, {"--noupdate"});
    ASSERT_TRUE(box.WaitForTrace("event 16 0")) << app.Output();  // the guest sign-in's completion
    ASSERT_TRUE(WaitForRequests(2));
    EXPECT_EQ(SessionNames(), (std::vector<std::string>{"login", "setDevice"}));
    EXPECT_EQ(SessionLog()[0].field("username"), service.options().guest);

    ASSERT_TRUE(ClickAccountButton());
    std::string login;
    ASSERT_TRUE(WaitForWindow("Sign in", login));
    ASSERT_TRUE(TypeInto(login, {kUser, kPassphrase}, "Return"));
    ASSERT_TRUE(box.WaitForTrace("event 12 0")) << app.Output();  // signed in
    ASSERT_TRUE(WaitForRequests(5));
    EXPECT_EQ(SessionNames(),
              (std::vector<std::string>{"login", "setDevice", "login", "setDevice", "getUserInfo"}));
    const testsupport::LoggedRequest signIn = SessionLog()[2];
    EXPECT_EQ(signIn.fields,
              (std::vector<std::string>{"api_key", "username", "passphrase", "device_id", "static_device_id"}));
    EXPECT_EQ(signIn.field("username"), kUser);
    EXPECT_EQ(signIn.field("passphrase"), kPassphrase);
    EXPECT_EQ(signIn.field("device_id"), SessionLog()[3].field("device_id"));
    EXPECT_TRUE(testsupport::waitFor([] { return WindowTitled("Sign in").empty(); }));

    // Neither the token nor the record stands in the settings in the clear.
    const std::string settings = testsupport::readFile(box.UserSettings());
    const std::string token = SessionLog()[3].field("token_id").value_or("");
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(settings.find(token), std::string::npos);
    EXPECT_EQ(settings.find("basic"), std::string::npos);
    EXPECT_FALSE(RootValue(settings, "token").value_or("").empty());
    // Neither the passphrase nor the token stands in the clear in any file of the sandbox (settings,
    // registry files, trace) or in what the program wrote to its output.
    for (const std::string& secret : {std::string(kPassphrase), token}) {
        EXPECT_EQ(FilesHolding(box.dir.path(), secret), std::vector<std::string>()) << secret;
        EXPECT_EQ(app.Output().find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(RootValue(settings, "displayName"), "Jane");

    // The button is now the sign-out button; its question's OK signs out, and the guest is back.
    ASSERT_TRUE(ClickAccountButton());
    ASSERT_TRUE(testsupport::waitFor([] { return Shell("xdotool search --onlyvisible --name '^Ondix$' | wc -l") == "2"; },
                                     std::chrono::seconds(20)));
    ASSERT_TRUE(apptest::PressReturnIn("Ondix"));
    ASSERT_TRUE(box.WaitForTrace("event 13 0")) << app.Output();  // the session reset
    ASSERT_TRUE(WaitForRequests(8));
    EXPECT_EQ(SessionNames()[5], "logout");
    EXPECT_EQ(SessionNames()[6], "login");
    EXPECT_EQ(SessionLog()[6].field("username"), service.options().guest);
    const std::string after = testsupport::readFile(box.UserSettings());
    EXPECT_EQ(RootValue(after, "token"), "") << after;
    EXPECT_EQ(RootValue(after, "features"), "") << after;
    EXPECT_EQ(RootValue(after, "displayName"), "") << after;
}

TEST_F(AccountE2E, RegistrationThroughItsDialogAsksToConfirmTheAddress) {
    AppProcess app(box, {"--noupdate"});
    ASSERT_TRUE(box.WaitForTrace("event 16 0")) << app.Output();
    ASSERT_TRUE(ClickAccountButton());
    std::string login, join;
    ASSERT_TRUE(WaitForWindow("Sign in", login));
    // Past the two fields and the sign-in button to the registration button.
    ASSERT_EQ(std::system(("timeout 20 xdotool windowfocus --sync " + login + " key Tab Tab Tab space").c_str()), 0);
    ASSERT_TRUE(WaitForWindow("Create account", join));
    ASSERT_TRUE(TypeInto(join, {"new@example.com", "s3cret pw", "s3cret pw", "Newbie"}, "Tab space"));
    ASSERT_TRUE(box.WaitForTrace("event 14 0")) << app.Output();
    ASSERT_TRUE(box.WaitForTrace("message Please confirm your e-mail address with the message we sent you."))
        << app.Output();
    // One registration; the guest session's own requests (its device) may come before or after it
    // on a slow machine.
    ASSERT_TRUE(WaitForRequest("registerUser")) << testing::PrintToString(SessionNames());
    const auto log = SessionLog();
    std::vector<testsupport::LoggedRequest> registrations;
    for (const auto& r : log)
        if (r.request == "registerUser") registrations.push_back(r);
    ASSERT_EQ(registrations.size(), 1u) << testing::PrintToString(SessionNames());
    const testsupport::LoggedRequest& registration = registrations.front();
    EXPECT_EQ(registration.field("username"), "new@example.com");
    EXPECT_EQ(registration.field("passphrase"), "s3cret pw");
    EXPECT_EQ(registration.field("display_name"), "Newbie");
    EXPECT_EQ(registration.fields, (std::vector<std::string>{"api_key", "username", "passphrase", "display_name"}));
    EXPECT_EQ(registration.field("token_id"), std::nullopt) << "a registration names no session";
    EXPECT_EQ(FilesHolding(box.dir.path(), "s3cret pw"), std::vector<std::string>());
    EXPECT_EQ(app.Output().find("s3cret pw"), std::string::npos);
    EXPECT_NE(service.state().find("new@example.com"), std::string::npos);
    EXPECT_TRUE(testsupport::waitFor([] { return WindowTitled("Create account").empty(); }));
}

TEST(AccountE2EUntrusted, AServiceWithAnUntrustedCertificateGetsNoRequestAndTheProgramRuns) {
    ServiceStandIn::Options options;
    options.certificate = ServiceStandIn::Certificate::OtherAuthority;
    ServiceStandIn service(options);
    ASSERT_TRUE(service.started()) << service.error();
    AppSandbox box;
    service.writeMachineRegistry(box.MachineRegistry());
    box.extraEnv = {"ONDIX_TEST_CONNECTIVITY=0", "ONDIX_TEST_CA_FILE=" + service.trustedAuthority(),
                    "XDG_CONFIG_HOME=" + box.home + "/.config", "LANGUAGE=", "LANG=en_US.UTF-8"};
    AppProcess app(box, {"--noupdate"});
    ASSERT_TRUE(box.WaitForTrace("dashboard shown")) << app.Output();

    ASSERT_TRUE(ClickAccountButton());
    std::string login;
    ASSERT_TRUE(WaitForWindow("Sign in", login));
    ASSERT_TRUE(TypeInto(login, {kUser, kPassphrase}, "Return"));
    ASSERT_TRUE(box.WaitForTrace("message Could not connect to the sign-in server. Please try again later."))
        << app.Output();
    EXPECT_TRUE(service.log().empty());
    EXPECT_EQ(box.CountTrace("event 16 0"), 0);
    EXPECT_EQ(box.CountTrace("event 12 0"), 0);
    EXPECT_FALSE(app.WaitExit(std::chrono::milliseconds(200)).has_value());  // still running
}

TEST_F(AccountE2E, AnOutdatedItemOfTheDownloadedManifestLaunchesTheUpdaterAtStart) {
    service.putFile("ondix_win/items.json",
                    R"({"items": [{"path": "", "name": "missing-model.bin", "mdt": "2024-01-01T00:00:00+0000", "size": 1}]})");
    AppProcess app(box, {});
    ASSERT_TRUE(box.WaitForTrace("updater launch")) << app.Output();
    EXPECT_TRUE(WaitForRequest("getClientVersionList"));
    EXPECT_TRUE(WaitForRequest("getFile"));
    EXPECT_TRUE(testsupport::fileExists(box.data + "/Ondix/items.json"));
}

namespace {

// The visible windows with this title, in the order the X server lists them.
std::vector<std::string> WindowsTitled(const std::string& title) {
    std::vector<std::string> out;
    std::istringstream in(Shell("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

}  // namespace

// A newer version at start: the installer is downloaded into the data folder, checked against the
// answer's size and digest, the update question comes up, and its OK opens exactly that file with
// the desktop's opener (a recording xdg-open first on PATH).
TEST_F(AccountE2E, ANewerVersionIsOfferedAtStartAndOkOpensTheDownloadedInstaller) {
    std::string installer;
    for (int i = 0; i < 300000; ++i) installer += static_cast<char>((i * 31 + i / 7) & 0xff);
    service.putFile("files/Ondix-Setup-99.0.exe", installer);
    testsupport::writeFile(box.dir / "installer", installer);
    const std::string digest = FileSha256Hex(box.dir / "installer").value_or("");
    ASSERT_EQ(digest.size(), 64u);
    service.script(R"({"rules": [{"request": "getClientVersionList", "body": {"result": true, "additional_data":
        {"latest_version": {"version_string": "99.0.0.0", "filename": "Ondix-Setup-99.0.exe", "file_size": )" +
                   std::to_string(installer.size()) + R"(, "download_path": "/files/Ondix-Setup-99.0.exe", "sha256": ")" +
                   digest + R"("}}}}]})");

    const std::string tools = box.dir / "tools";
    const std::string opened = box.dir / "opened.txt";
    testsupport::makeDirs(tools);
    testsupport::writeFile(tools + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened + "'\n");
    ASSERT_EQ(::chmod((tools + "/xdg-open").c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    box.extraEnv.push_back("PATH=" + tools + ":" + (path ? path : "/usr/bin:/bin"));

    AppProcess app(box, {"--noupdate"});
    ASSERT_TRUE(box.WaitForTrace("dashboard shown")) << app.Output();
    const std::vector<std::string> before = WindowsTitled("Ondix");
    ASSERT_TRUE(box.WaitForTrace("update question shown", 1, std::chrono::seconds(60))) << app.Output();
    const std::string downloaded = box.data + "/Ondix/Ondix-Setup-99.0.exe";
    EXPECT_EQ(testsupport::readFile(downloaded), installer);
    EXPECT_EQ(box.CountTrace("event 4 0"), 1);
    EXPECT_FALSE(testsupport::fileExists(opened)) << "nothing opened before the answer";
    EXPECT_TRUE(testsupport::waitFor([&] {  // recorded once its answer is sent
        const auto requests = service.log();
        return std::any_of(requests.begin(), requests.end(), [](const testsupport::LoggedRequest& r) {
            return r.method == "GET" && r.request == "files/Ondix-Setup-99.0.exe" && r.status == 200;
        });
    }, std::chrono::seconds(30)));

    // The question is the "Ondix" window that was not there with the dashboard alone.
    std::string question;
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            for (const std::string& window : WindowsTitled("Ondix"))
                if (std::find(before.begin(), before.end(), window) == before.end()) question = window;
            return !question.empty();
        },
        std::chrono::seconds(20)));
    ASSERT_EQ(std::system(("timeout 20 xdotool windowfocus --sync " + question + " key Return").c_str()), 0);
    // The recording opener creates its file before it writes the line: wait for the whole line.
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            const std::string line = testsupport::readFile(opened);
            return !line.empty() && line.back() == '\n';
        },
        std::chrono::seconds(20)))
        << app.Output();
    EXPECT_EQ(testsupport::readFile(opened), downloaded + "\n");
    EXPECT_EQ(box.CountTrace("update stopped shown"), 0);
    EXPECT_FALSE(app.WaitExit(std::chrono::milliseconds(200)).has_value()) << "the program goes on running";
}

// The service's refusals of a sign-in and of a registration typed into their dialogs reach the user
// as the translated message of their code; nothing is stored. A refused dialog keeps its input, so
// each further row only sends it again.
TEST_F(AccountE2E, RefusalsThroughTheDialogsShowTranslatedMessages) {
    struct Case {
        const char* rule;
        const char* message;
    };
    const std::vector<Case> signIn = {
        {R"({"request": "login", "body": {"result": false, "result_code": 10}})", "The ID or password is incorrect."},
        {R"({"request": "login", "body": {"result": false, "result_code": 11}})", "Sign-in to this account is restricted."},
        {R"({"request": "login", "body": {"result": false}})", "Sign-in failed."},
    };
    const std::vector<Case> registration = {
        {R"({"request": "registerUser", "status": 400, "body": {"result": false, "result_code": 10}})",
         "This ID cannot be registered."},
        {R"({"request": "registerUser", "body": {"result": false, "result_code": 3}})",
         "The account could not be created. Please try again later."},
    };
    for (const bool registering : {false, true}) {
        const int guests = box.CountTrace("event 16 0");
        AppProcess app(box, {"--noupdate"});
        // The guest session's login has been answered: the rules meet only the user's requests.
        ASSERT_TRUE(box.WaitForTrace("event 16 0", guests + 1)) << app.Output();
        ASSERT_TRUE(ClickAccountButton());
        std::string login, join;
        ASSERT_TRUE(WaitForWindow("Sign in", login));
        if (registering) {
            ASSERT_EQ(std::system(("timeout 20 xdotool windowfocus --sync " + login + " key Tab Tab Tab space").c_str()), 0);
            ASSERT_TRUE(WaitForWindow("Create account", join));
        }
        bool first = true;
        for (const Case& c : registering ? registration : signIn) {
            SCOPED_TRACE(c.rule);
            service.script(std::string(R"({"rules": [)") + c.rule + "]}");
            const int before = box.CountTrace(std::string("message ") + c.message);
            if (first && registering)
                ASSERT_TRUE(TypeInto(join, {"taken@example.com", "pw pw", "pw pw", "Taken"}, "Tab space"));
            else if (first)
                ASSERT_TRUE(TypeInto(login, {kUser, kPassphrase}, "Return"));
            else
                ASSERT_EQ(std::system(("timeout 20 xdotool windowfocus --sync " + (registering ? join : login) + " key " +
                                       (registering ? "space" : "Return"))
                                          .c_str()),
                          0);
            first = false;
            ASSERT_TRUE(box.WaitForTrace(std::string("message ") + c.message, before + 1)) << app.Output();
        }
        EXPECT_EQ(box.CountTrace("event 12 0"), 0) << "nobody signed in";
        EXPECT_EQ(box.CountTrace("event 14 0"), 0) << "nobody registered";
        EXPECT_EQ(RootValue(testsupport::readFile(box.UserSettings()), "token").value_or(""), "");
        app.Kill();
        app.WaitExit(std::chrono::seconds(10));
        service.script("{}");
    }
}
