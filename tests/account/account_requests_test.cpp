// The account requests over real HTTPS against the service stand-in: the sign-in and guest chains,
// sign-out, display name and registration; refusals, statuses, offline starts and failed
// transfers; late answers of an ended session.
#include <algorithm>
#include <gtest/gtest.h>

#include <regex>

#include <cpprest/json.h>

#include "base/ServiceClient.h"
#include "account/TextProtection.h"
#include "account_test_env.h"
#include "shell/app/ThreadEvents.h"

using accounttest::AccountEnvironment;
using accounttest::Completions;
using testsupport::ServiceStandIn;
using testsupport::StandInUser;

namespace {

const char* const kUser = "jane@example.com";
const char* const kPassphrase = " pass word ";  // sent as typed

// Builds the one account these tests sign in with. The last member is the user's record: "plan"
// comes back in the user info answer, so later tests can look for "basic" both in the protected
// record and, as a marker that must be absent, in the plain settings text.
ServiceStandIn::Options WithJane() {
    ServiceStandIn::Options options;
    options.users.push_back({kUser, kPassphrase, "Jane 제인", R"({"plan": "basic", "email": "jane@example.com"})"});
    return options;
}

// The stand-in logs a request once its answer has left, which can be after the client has seen
// the answer: with a count, this waits (bounded) until the log holds that many requests.
std::vector<std::string> Names(const ServiceStandIn& service, std::size_t count = 0) {
    // The result of the wait is dropped on purpose: after a timeout the shorter list is returned,
    // and the caller's comparison then shows which requests are absent. With count 0 the condition
    // holds at once, so nothing is waited for.
    testsupport::waitFor([&] { return service.requestNames().size() >= count; });
    return service.requestNames();
}

web::json::value Json(const std::string& text) { return web::json::value::parse(text); }

// The user's token as the stand-in handed it out.
std::string UserTokenOf(const ServiceStandIn& service) {
    // The parsed state is kept in a named variable because at() returns a reference into it;
    // iterating over a temporary's member would leave the loop reading a destroyed object.
    const web::json::value state = Json(service.state());
    // The object maps each token to its user. The is_string() check comes first because
    // as_string() throws on a value of another type. If no token belongs to kUser the result is
    // empty, which the sign-out test relies on.
    for (const auto& [token, user] : state.at("tokens").as_object())
        if (user.is_string() && user.as_string() == kUser) return token;
    return {};
}

class AccountRequests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.started()) << service.error();
        env.UseService(service);
    }

    // A user session made through the sign-in chain; the log starts empty afterwards.
    OndixAccount& SignedIn() {
        OndixAccount& account = env.NewAccount();
        Completions done;
        account.Login(kUser, kPassphrase, done.make());
        // EXPECT is used rather than ASSERT because the ASSERT macros return without a value,
        // which does not compile in a function returning a reference. A failed sign-in is
        // therefore recorded and the test carries on.
        EXPECT_TRUE(done.waitFor(1));
        EXPECT_TRUE(AccountEnvironment::WaitForRequestsToEnd());
        EXPECT_TRUE(account.HasUserSession());
        // The log itself is not cleared. Its size is noted here, and later checks count from that
        // position. When a test signs in again, the requests of the earlier rounds are part of
        // this number too.
        logged = Names(service, 3).size();  // login, setDevice, getUserInfo
        return account;
    }
    // Waits for count requests beyond the sign-in, then returns what follows it. With logged at 3
    // and count at 2 it waits for five entries and returns those at index 3 and 4. Further entries
    // already logged are returned as well, so a surplus request breaks the caller's comparison.
    // The min() keeps the start iterator inside the list when the log is shorter than expected.
    std::vector<std::string> NamesSince(std::size_t count) const {
        std::vector<std::string> names = Names(service, logged + count);
        return std::vector<std::string>(names.begin() + static_cast<long>(std::min(logged, names.size())), names.end());
    }

    // Members are destroyed in reverse order, so the service goes away before the environment that
    // was pointed at it.
    AccountEnvironment env;
    ServiceStandIn service{WithJane()};
    // Number of log entries that belong to the sign-in made by SignedIn(); 0 in tests that do not
    // call it.
    std::size_t logged = 0;
};

}  // namespace

TEST_F(AccountRequests, SignInIsLoginDeviceAndUserInfoWithOneCompletionAndTheTokenStoredProtectedFirst) {
    service.script(R"({"snapshot": [")" + env.settingsFile() + R"("]})");
    OndixAccount& account = env.NewAccount();
    Completions done;
    account.Login(kUser, kPassphrase, done.make());
    ASSERT_TRUE(done.waitFor(1));
    ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd());
    // waitFor(1) is satisfied by the first completion; counting again after the requests have
    // ended shows that the chain's three answers led to one completion and not to several.
    EXPECT_EQ(done.count(), 1);
    EXPECT_TRUE(env.alerts().empty());
    EXPECT_EQ(Names(service, 3), (std::vector<std::string>{"login", "setDevice", "getUserInfo"}));

    const auto log = service.log();
    // Bodies in their fields' order, JSON announced without a charset, the user agent's format.
    EXPECT_EQ(log[0].fields,
              (std::vector<std::string>{"api_key", "username", "passphrase", "device_id", "static_device_id"}));
    EXPECT_EQ(log[1].fields, (std::vector<std::string>{"api_key", "token_id", "device_id", "device_description"}));
    EXPECT_EQ(log[2].fields, (std::vector<std::string>{"api_key", "token_id", "static_device_id"}));
    EXPECT_EQ(log[0].field("passphrase"), kPassphrase);
    EXPECT_EQ(log[0].field("api_key"), testsupport::standInApiKey());
    // The static id is derived from the machine key by hashing, so the key itself does not appear
    // in this field.
    EXPECT_EQ(log[0].field("static_device_id"), Sha256Hex(MachineKey()));
    EXPECT_EQ(log[0].field("device_id"), log[1].field("device_id"));
    for (const auto& request : log) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        // regex_match must cover the whole header, so text before or after the pattern fails. For
        // example "Ondix-Windows/1.2; 10.0.1; Desktop" matches, while a system version of two
        // parts does not.
        EXPECT_TRUE(std::regex_match(request.header("User-Agent"),
                                     std::regex(R"(Ondix-Windows/[0-9.]*; \d+\.\d+\.\d+; Desktop)")))
            << request.header("User-Agent");
    }

    // The token was stored, protected, before the device request went out.
    const std::string token = UserTokenOf(service);
    // Stops here on an empty token: searching for an empty string succeeds at position 0, so the
    // later searches would fail with a misleading message.
    ASSERT_FALSE(token.empty());
    ASSERT_TRUE(log[1].snapshot.count(env.settingsFile()));
    // A snapshot entry without content is read as empty text, which then fails the search for
    // "token=" instead of throwing. The two searches belong together: the key is present, but the
    // token's plain value is not.
    const std::string atDevice = log[1].snapshot.at(env.settingsFile()).value_or("");
    EXPECT_NE(atDevice.find("token="), std::string::npos);
    EXPECT_EQ(atDevice.find(token), std::string::npos);
    EXPECT_EQ(log[1].field("token_id"), token);

    EXPECT_TRUE(account.signedIn.Get());
    EXPECT_EQ(account.sessionToken.Get(), token);
    EXPECT_EQ(account.userName.Get(), kUser);
    EXPECT_EQ(account.userDisplayName.Get(), wxString::FromUTF8("Jane 제인"));
    EXPECT_EQ(env.stored("displayName"), "Jane 제인");
    // Neither the token nor the record stands in the settings in the clear.
    EXPECT_EQ(env.settings().find(token), std::string::npos);
    EXPECT_EQ(env.settings().find("basic"), std::string::npos);
    EXPECT_EQ(UnprotectText(env.stored("token")), token);
    const web::json::value record = Json(UnprotectText(env.stored("features")).utf8_string());
    EXPECT_EQ(record.at("plan").as_string(), "basic");
    // "username" is not among the fields WithJane() gives for the record, so this checks that the
    // stored record also says whose it is.
    EXPECT_EQ(record.at("username").as_string(), kUser);

    // The next start takes the stored session up again without asking anyone.
    OndixAccount& next = env.NewAccount();
    EXPECT_TRUE(next.HasUserSession());
    EXPECT_EQ(next.sessionToken.Get(), token);
    EXPECT_EQ(next.userName.Get(), kUser);
    EXPECT_EQ(service.log().size(), 3u);
}

TEST_F(AccountRequests, GuestSignInSendsNoUserInfoAndStoresNothing) {
    OndixAccount& account = env.NewAccount();
    Completions done;
    account.LoginAsGuest(done.make());
    ASSERT_TRUE(done.waitFor(1));
    ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd());
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(Names(service, 2), (std::vector<std::string>{"login", "setDevice"}));
    const auto log = service.log();
    // Unlike a user's login, the guest's body has no static_device_id. The passphrase field is
    // still present, with an empty value.
    EXPECT_EQ(log[0].fields, (std::vector<std::string>{"api_key", "username", "passphrase", "device_id"}));
    EXPECT_EQ(log[0].field("username"), service.options().guest);
    EXPECT_EQ(log[0].field("passphrase"), "");
    // The two queries differ exactly here: a guest has a session, yet not a user session. Code
    // that needs a signed-in user has to ask the second one.
    EXPECT_TRUE(account.HasSession());
    EXPECT_FALSE(account.HasUserSession());
    EXPECT_EQ(env.stored("token"), "");
    EXPECT_EQ(env.stored("features"), "");
    EXPECT_TRUE(env.alerts().empty());
}

TEST_F(AccountRequests, RefusedSignInShowsTheMessageOfItsCodeAndChangesNothing) {
    struct Case {
        const char* body;
        const char* alert;
    };
    // All six answers carry status 200, so the refusal is read from the body. Codes 10, 11, 12 and
    // 14 have messages of their own; code 3 and an answer without any code share the general one.
    const Case cases[] = {
        {R"({"result": false, "result_code": 10})", "로그인정보불일치"},
        {R"({"result": false, "result_code": 11})", "로그인제한"},
        {R"({"result": false, "result_code": 12})", "허용되지않은로그인"},
        {R"({"result": false, "result_code": 14})", "기인증장치"},
        {R"({"result": false, "result_code": 3})", "기타로그인실패"},
        {R"({"result": false})", "기타로그인실패"},
    };
    OndixAccount& account = env.NewAccount();
    Completions done;
    std::size_t expectedAlerts = 0;
    for (const Case& c : cases) {
        service.script(std::string(R"({"rules": [{"request": "login", "status": 200, "body": )") + c.body + "}]}");
        account.Login(kUser, kPassphrase, done.make());
        // A refused sign-in does not call its completion, so the new alert is the sign that the
        // answer was handled. Waiting for it also keeps the next round from replacing the rule
        // while this request is still unanswered.
        ASSERT_TRUE(testsupport::waitFor([&] { return env.alerts().size() > expectedAlerts; })) << c.body;
        ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd());
        EXPECT_EQ(env.alerts().back(), c.alert) << c.body;
        ++expectedAlerts;
    }
    EXPECT_EQ(env.alerts().size(), expectedAlerts);
    EXPECT_EQ(done.count(), 0);
    EXPECT_FALSE(account.HasSession());
    EXPECT_EQ(env.stored("token"), "");
    // The check on the names shows that a refused login stops the chain: a setDevice or
    // getUserInfo in the log would mean that it went on.
    for (const std::string& name : Names(service)) EXPECT_EQ(name, "login");
}

TEST_F(AccountRequests, UserInfoAnswersDecideAlertsAndSessionButTheCompletionFollowsEveryAnswerThatReads) {
    // One answer to getUserInfo and its expected effects. The rule is a fragment without braces,
    // since the loop puts it inside a rule object that already names the request.
    struct Case {
        const char* rule;
        const char* alert;        // "" for none
        bool completion;
        bool sessionKept;
        bool resetQueued;
    };
    // Three outcomes are told apart. A status of 500 alerts even though its body says true, and a
    // 400 alerts as an authentication error; both still complete. A body that is announced as JSON
    // but does not read gives neither alert nor completion, while text of another type completes
    // silently. Among these, code 2 alone ends the session.
    const Case cases[] = {
        {R"("status": 500, "body": {"result": true})", "요청오류", true, true, false},
        {R"("status": 200, "content_type": "text/plain", "body_text": "maintenance")", "", true, true, false},
        {R"("status": 400, "body": {"result": false, "result_code": 3})", "사용자인증오류", true, true, false},
        {R"("status": 200, "body_text": "{not json")", "", false, true, false},
        {R"("status": 200, "body": {"result": true, "additional_data": {"username": 5}})", "", false, true, false},
        {R"("status": 400, "body": {"result": false, "result_code": 2})", "사용자인증오류", true, false, true},
        // 2 + 2^32 is no session end cut short: a code out of range does not read.
        {R"("status": 400, "body": {"result": false, "result_code": 4294967298})", "", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        AccountEnvironment::WaitForRequestsToEnd();
        // The previous round's rule is replaced before SignedIn(), whose own chain includes a
        // getUserInfo that the rule would otherwise answer.
        service.script("");
        OndixAccount& account = SignedIn();
        // Taken anew in each round, after the sign-in has written the record, so that the
        // comparison below shows whether this one answer changed it.
        const std::string features = env.stored("features");
        const std::size_t alertsBefore = env.alerts().size();
        const std::size_t eventsBefore = env.events().size();
        service.script(std::string(R"({"rules": [{"request": "getUserInfo", )") + c.rule + "}]}");
        Completions done;
        // The true asks for quiet. The expected alerts show that quiet does not suppress the
        // messages about refused answers; the offline test shows what it does suppress.
        account.GetUserInfo(done.make(), true);
        ASSERT_TRUE(service.waitForRequests(logged + 1));
        ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd());
        EXPECT_EQ(done.count(), c.completion ? 1 : 0);
        const auto alerts = env.alerts();
        if (*c.alert) {
            ASSERT_EQ(alerts.size(), alertsBefore + 1);
            EXPECT_EQ(alerts.back(), c.alert);
        } else {
            EXPECT_EQ(alerts.size(), alertsBefore);
        }
        EXPECT_EQ(account.HasUserSession(), c.sessionKept);
        const auto events = env.events();
        // Comparing the number of events catches both a missing reset and a second one. The
        // session's stored values must already be empty when the request has ended, without
        // waiting for the event to be handled.
        EXPECT_EQ(events.size(), eventsBefore + (c.resetQueued ? 1 : 0));
        if (c.resetQueued) {
            EXPECT_EQ(events.back(), CONDUCTOR_EVT_SESSION_RESET);
            EXPECT_EQ(env.stored("token"), "");
            EXPECT_EQ(env.stored("features"), "");
            EXPECT_EQ(env.stored("displayName"), "");
            EXPECT_EQ(account.userName.Get(), kUser);  // the user name stays
        } else {
            EXPECT_EQ(env.stored("features"), features);  // nothing stored from a refused answer
        }
    }
}

TEST_F(AccountRequests, DeviceRequestRefusedByStatusEndsWithoutCompletion) {
    OndixAccount& account = SignedIn();
    // The body says true but the status is 500, and the status decides. Where GetUserInfo calls
    // its completion after such an answer, SetDevice does not, so whatever was to follow the
    // device request does not run. The session itself is kept.
    service.script(R"({"rules": [{"request": "setDevice", "status": 500, "body": {"result": true}}]})");
    Completions done;
    account.SetDevice(done.make());
    ASSERT_TRUE(service.waitForRequests(logged + 1));
    ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd());
    EXPECT_EQ(NamesSince(1), (std::vector<std::string>{"setDevice"}));
    EXPECT_EQ(env.alerts(), (std::vector<std::string>{"요청오류"}));
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(account.HasUserSession());
}

TEST_F(AccountRequests, ARedirectIsAFailedAnswerAndTheOriginItNamesIsNeverAsked) {
    // Another origin the client trusts as much, on another loopback port.
    ServiceStandIn::Options options;
    options.authorityOf = service.folder();
    ServiceStandIn elsewhere(options);
    ASSERT_TRUE(elsewhere.started()) << elsewhere.error();
    OndixAccount& account = SignedIn();
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        AccountEnvironment::WaitForRequestsToEnd();
        const std::size_t alertsBefore = env.alerts().size();
        // The count is taken afresh in each round because the log keeps growing; the fixture's
        // logged value holds for the first round alone.
        const std::size_t asked = service.log().size();
        service.script(R"({"rules": [{"request": "getUserInfo", "status": )" + std::to_string(status) +
                       R"(, "body": {"result": true}, "headers": {"Location": ")" + elsewhere.baseAddress() +
                       R"(/getUserInfo"}}]})");
        Completions done;
        account.GetUserInfo(done.make(), true);
        ASSERT_TRUE(service.waitForRequests(asked + 1));
        ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd());
        // As any answer of another status: the request failed, and the user is told so.
        const auto alerts = env.alerts();
        ASSERT_EQ(alerts.size(), alertsBefore + 1);
        EXPECT_EQ(alerts.back(), "요청오류");
        EXPECT_EQ(done.count(), 1);
        EXPECT_TRUE(account.HasUserSession());
        // The message after the check is evaluated only when the check fails, that is when the log
        // has an entry, so front() is not called on an empty list.
        EXPECT_TRUE(elsewhere.log().empty()) << elsewhere.log().front().line;
    }
}

TEST_F(AccountRequests, OfflineSendsNothingAndSpeaksUpOnlyAfterThirtySecondsAndWhenNotQuiet) {
    struct Case {
        int connectivity;
        std::uint64_t uptime;
        bool quiet;
        bool alert;
    };
    // The limit is exclusive: at 30,000 ms nothing is said, at 30,001 ms the message appears. The
    // last row is 4,294,968,296 ms; kept in 32 bits it would read as 1,000 ms, fall below the
    // limit and wrongly stay silent.
    const Case cases[] = {
        {1, 10'000, false, false},  {1, 30'000, false, false}, {1, 30'001, false, true},
        {2, 60'000, false, true},   {3, 60'000, false, true},  {1, 60'000, true, false},
        // Beyond 49.7 days the count does not wrap round to a fresh start.
        {1, (std::uint64_t(1) << 32) + 1000, false, true},
    };
    // The sign-in comes first, while the machine still counts as connected. The session is also
    // needed for the alerts below: without one, the token-bound calls return silently and would
    // not add up to six.
    OndixAccount& account = SignedIn();
    const auto token = account.sessionToken.Get();
    Completions done;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.connectivity) + " " + std::to_string(c.uptime) + (c.quiet ? " quiet" : ""));
        env.machine->setConnectivity(c.connectivity);
        env.machine->setUptimeMilliseconds(c.uptime);
        const std::size_t before = env.alerts().size();
        // GetUserInfo is the one call here that takes a quiet flag, so the quiet row exercises it
        // alone and expects the number of alerts to stay as it was.
        if (c.quiet) {
            account.GetUserInfo(done.make(), true);
            EXPECT_EQ(env.alerts().size(), before);
            continue;
        }
        account.GetUserInfo(done.make(), false);
        account.Login(kUser, kPassphrase, done.make());
        account.Logout(done.make());
        account.RegisterUser("new@example.com", "pw", "New", done.make());
        account.SetUserDisplayName("Other", done.makeNameCallback());
        account.LoginAsGuest(done.make());
        // Read without waiting: the offline message is expected by the time each call returns. Six
        // calls give six messages, one for each, and none when the machine has not been up long
        // enough.
        const auto alerts = env.alerts();
        EXPECT_EQ(alerts.size(), before + (c.alert ? 6 : 0));
        for (std::size_t i = before; i < alerts.size(); ++i) EXPECT_EQ(alerts[i], "인터넷연결확인");
    }
    EXPECT_EQ(ServiceRequestsInFlight(), 0);
    EXPECT_EQ(service.log().size(), logged);
    EXPECT_EQ(done.count(), 0);
    // The list of calls includes Logout, so this also shows that signing out offline leaves the
    // session in place.
    EXPECT_EQ(account.sessionToken.Get(), token);
}

TEST_F(AccountRequests, TokenBoundRequestsWithoutASessionDoNothingAtAll) {
    OndixAccount& account = env.NewAccount();
    Completions done;
    account.Logout(done.make());
    account.SetDevice(done.make());
    // Passing false means that the silence checked below comes from the absent session and not
    // from the quiet flag.
    account.GetUserInfo(done.make(), false);
    account.SetUserDisplayName("Name", done.makeNameCallback());
    // Registration is token-bound too, although it creates a new user; the registration test signs
    // in as a guest first for this reason.
    account.RegisterUser("new@example.com", "pw", "New", done.make());
    EXPECT_EQ(ServiceRequestsInFlight(), 0);
    EXPECT_TRUE(service.log().empty());
    EXPECT_TRUE(env.alerts().empty());
    EXPECT_EQ(done.count(), 0);
}

TEST_F(AccountRequests, SignOutEmptiesTheStoredSessionThenCompletes) {
    OndixAccount& account = SignedIn();
    ASSERT_NE(env.stored("token"), "");
    Completions done;
    bool storeEmptyAtCompletion = false;
    account.Logout([&] {
        // Looks at the settings from inside the completion, which fixes the order: the store is
        // emptied first, then the caller is told. The flag is written before done is counted, so
        // it is set once waitFor(1) returns.
        storeEmptyAtCompletion = env.stored("token").empty() && env.stored("features").empty() &&
                                 env.stored("displayName").empty();
        done.make()();
    });
    ASSERT_TRUE(done.waitFor(1));
    ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd());
    EXPECT_TRUE(storeEmptyAtCompletion);
    EXPECT_EQ(NamesSince(1), (std::vector<std::string>{"logout"}));
    EXPECT_FALSE(account.HasSession());
    EXPECT_FALSE(account.signedIn.Get());
    EXPECT_EQ(account.userDisplayName.Get(), "");
    EXPECT_TRUE(env.alerts().empty());
    EXPECT_EQ(UserTokenOf(service), "");  // the service forgot the token too
}

TEST_F(AccountRequests, DisplayNameAcceptedRewritesTheRecordRefusedKeepsTheOldName) {
    OndixAccount& account = SignedIn();
    Completions done;
    const wxString newName = wxString::FromUTF8("Jane Doe 도");
    // The callback receives the name in force after the request: the new one when accepted, the
    // old one when refused. The account and the settings are read right after the callback without
    // further waiting, so both must be updated before it is called.
    account.SetUserDisplayName(newName, done.makeNameCallback());
    ASSERT_TRUE(done.waitFor(1));
    EXPECT_EQ(done.names().back(), newName);
    EXPECT_EQ(account.userDisplayName.Get(), newName);
    EXPECT_EQ(env.stored("displayName"), newName.utf8_string());
    const web::json::value record = Json(UnprotectText(env.stored("features")).utf8_string());
    EXPECT_EQ(record.at("display_name").as_string(), newName.utf8_string());
    EXPECT_EQ(record.at("plan").as_string(), "basic");  // the rest of the record stays
    // The stand-in records the request once its answer is sent: the account may have taken it first.
    const std::vector<std::string> nameFields{"api_key", "token_id", "display_name"};
    // The last log entry may still be one from the sign-in, so the wait is for the expected fields
    // and not just for an entry.
    EXPECT_TRUE(testsupport::waitFor([&] {
        const auto log = service.log();
        return !log.empty() && log.back().fields == nameFields;
    })) << service.log().back().line;

    service.script(R"({"rules": [{"request": "setUserDisplayName", "status": 400, "body": {"result": false, "result_code": 3}}]})");
    account.SetUserDisplayName("Refused", done.makeNameCallback());
    ASSERT_TRUE(done.waitFor(2));
    EXPECT_EQ(done.names().back(), newName);
    // Read as soon as the second callback has come, so the alert has to be raised before the
    // callback. The same holds for the old name, which must still be in the settings.
    EXPECT_EQ(env.alerts(), (std::vector<std::string>{"사용자인증오류"}));
    EXPECT_EQ(env.stored("displayName"), newName.utf8_string());
}

TEST_F(AccountRequests, RegistrationCompletesWhenAcceptedAndNamesTheRefusal) {
    OndixAccount& account = env.NewAccount();
    Completions guest;
    account.LoginAsGuest(guest.make());  // a guest session will do
    ASSERT_TRUE(guest.waitFor(1));
    ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd());

    Completions done;
    account.RegisterUser("new@example.com", "  secret ", wxString::FromUTF8("새 사용자"), done.make());
    ASSERT_TRUE(done.waitFor(1));
    // The stand-in logs a request after its answer has left, and the guest chain's last request may
    // still arrive after this one on a loaded machine.
    const auto isRegistration = [](const auto& r) { return r.request == "registerUser"; };
    testsupport::waitFor([&] {
        const auto log = service.log();
        return std::any_of(log.begin(), log.end(), isRegistration);
    });
    const auto log = service.log();
    // Searches from the end, so the latest registration is found whatever else was logged around
    // it.
    const auto found = std::find_if(log.rbegin(), log.rend(), isRegistration);
    ASSERT_NE(found, log.rend());
    const auto request = *found;
    EXPECT_EQ(request.fields, (std::vector<std::string>{"api_key", "username", "passphrase", "display_name"}));
    EXPECT_EQ(request.field("passphrase"), "  secret ");
    EXPECT_EQ(request.field("display_name"), "새 사용자");
    EXPECT_FALSE(account.HasUserSession());  // registering signs nobody in

    // The same name again: refused with 400 and code 10; any other code has its own message.
    account.RegisterUser("new@example.com", "pw", "Again", done.make());
    // The first refusal must be seen before the next script is set; otherwise the new rule could
    // answer the request still under way and its code 3 would replace the expected code 10.
    ASSERT_TRUE(testsupport::waitFor([&] { return env.alerts().size() == 1; }));
    service.script(R"({"rules": [{"request": "registerUser", "status": 200, "body": {"result": false, "result_code": 3}}]})");
    account.RegisterUser("other@example.com", "pw", "Other", done.make());
    ASSERT_TRUE(testsupport::waitFor([&] { return env.alerts().size() == 2; }));
    ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd());
    EXPECT_EQ(env.alerts(), (std::vector<std::string>{"등록할수없는아이디", "기타회원가입실패"}));
    // The single completion belongs to the accepted registration; neither refusal adds one.
    EXPECT_EQ(done.count(), 1);
}

TEST_F(AccountRequests, UserInfoArrivingAfterSignOutStoresNothing) {
    OndixAccount& account = SignedIn();
    // The answer is held back for the sign-out to be answered first, within the request's 3 s
    // timeout (a request that times out ends without its completion).
    service.script(R"({"rules": [{"request": "getUserInfo", "times": 1, "delay": 1.5}]})");
    Completions info, out;
    account.GetUserInfo(info.make(), true);
    account.Logout(out.make());
    ASSERT_TRUE(out.waitFor(1));
    ASSERT_TRUE(info.waitFor(1));  // its completion still follows the answer
    ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd());
    EXPECT_EQ(NamesSince(2), (std::vector<std::string>{"logout", "getUserInfo"}));
    EXPECT_FALSE(account.HasSession());
    // The late answer carries a valid record, but the session it was asked for is gone. Storing it
    // would bring the signed-out user's data back into the settings.
    EXPECT_EQ(env.stored("features"), "");
    EXPECT_EQ(env.stored("displayName"), "");
    EXPECT_EQ(account.userDisplayName.Get(), "");
}

TEST_F(AccountRequests, SessionEndOfAnOldTokenLeavesTheNewSessionAlone) {
    OndixAccount& account = SignedIn();
    service.script(
        R"({"rules": [{"request": "getUserInfo", "times": 1, "delay": 1.5, "status": 400, "body": {"result": false, "result_code": 2}}]})");
    Completions info, out, guest;
    account.GetUserInfo(info.make(), true);
    account.Logout(out.make());
    // The sign-out has to finish before the guest signs in, so that the guest's session is a new
    // one with its own token when the held-back answer arrives.
    ASSERT_TRUE(out.waitFor(1));
    account.LoginAsGuest(guest.make());
    ASSERT_TRUE(guest.waitFor(1));
    const wxString guestToken = account.sessionToken.Get();
    ASSERT_FALSE(guestToken.empty());
    ASSERT_TRUE(info.waitFor(1));
    ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd());
    // The late answer says that the session has ended, but it speaks of the token it was sent
    // with. Applying it to the present session would sign the guest out. The same answer for a
    // current session raises an alert and a reset; here neither may appear.
    EXPECT_EQ(account.sessionToken.Get(), guestToken);
    EXPECT_TRUE(env.events().empty());  // no session reset
    EXPECT_TRUE(env.alerts().empty());
}

TEST_F(AccountRequests, SignInAnswerWithoutTokenLeavesTheGuestSessionAGuestSession) {
    OndixAccount& account = env.NewAccount();
    Completions guest, done;
    account.LoginAsGuest(guest.make());
    ASSERT_TRUE(guest.waitFor(1));
    ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd());
    const wxString guestToken = account.sessionToken.Get();
    // Result true without a token_id does not count as a sign-in. The user gets the message for a
    // failed connection, and the guest's token must not be dropped or be marked as a user's.
    service.script(R"({"rules": [{"request": "login", "status": 200, "body": {"result": true, "additional_data": {}}}]})");
    account.Login(kUser, kPassphrase, done.make());
    ASSERT_TRUE(testsupport::waitFor([&] { return env.alerts().size() == 1; }));
    ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd());
    EXPECT_EQ(env.alerts(), (std::vector<std::string>{"인증서버연결실패"}));
    EXPECT_FALSE(account.HasUserSession());
    EXPECT_FALSE(account.signedIn.Get());
    EXPECT_EQ(account.sessionToken.Get(), guestToken);
    EXPECT_EQ(done.count(), 0);
}

TEST_F(AccountRequests, EmptyCompletionsAreNotCalled) {
    OndixAccount& account = env.NewAccount();
    account.LoginAsGuest(AccountCompletion());
    // The two requests are the guest chain's login and setDevice. The session they make is needed,
    // since the two calls below do nothing without one. The later wait for four counts from the
    // start of the log.
    ASSERT_TRUE(service.waitForRequests(2));
    ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd());
    account.SetUserDisplayName("x", DisplayNameCallback());
    account.GetUserInfo(AccountCompletion(), false);
    ASSERT_TRUE(service.waitForRequests(4));
    ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd());
    EXPECT_TRUE(account.HasSession());
}

// ---- transfers that fail ----------------------------------------------------------------------------

namespace {

struct TransportCase {
    const char* name;
    const char* rule;  // a login rule of the stand-in, or "" for none
};

// What the program sees of a failed sign-in: one message when the user started it, nothing for a
// guest sign-in; no completion and no change either way.
void ExpectFailedSignIns(AccountEnvironment& env, const char* what) {
    // Failures inside this function are reported with the case's name. A fatal one returns from
    // here alone, so the caller continues with its next case. The environment must be fresh,
    // because the checks expect exactly one alert and an empty store.
    SCOPED_TRACE(what);
    OndixAccount& account = env.NewAccount();
    Completions done;
    account.Login(kUser, kPassphrase, done.make());
    // The 20 seconds leave ample room beyond the request's 3 s timeout, which the case with the
    // delayed answer has to run into first.
    ASSERT_TRUE(testsupport::waitFor([&] { return env.alerts().size() == 1; }, std::chrono::seconds(20)));
    ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd());
    account.LoginAsGuest(done.make());
    ASSERT_TRUE(AccountEnvironment::WaitForRequestsToEnd());
    // Checked after both attempts: the one message comes from the user's sign-in, and a second
    // would mean that the guest sign-in had spoken up as well.
    EXPECT_EQ(env.alerts(), (std::vector<std::string>{"인증서버연결실패"}));
    EXPECT_EQ(done.count(), 0);
    EXPECT_FALSE(account.HasSession());
    EXPECT_EQ(env.stored("token"), "");
}

}  // namespace

TEST(AccountTransport, FailedAnswersEndWithoutCompletionOrChange) {
    // Each answer breaks in one way. The 4 s delay exceeds the 3 s timeout; the truncated body
    // would be a full acceptance if it arrived whole; the last two lack either the token or the
    // result, and neither part is enough alone.
    const TransportCase cases[] = {
        {"4 s delay", R"({"delay": 4})"},
        {"truncated", R"({"status": 200, "body": {"result": true, "additional_data": {"token_id": "t"}}, "truncate": true})"},
        {"dropped", R"({"drop": true})"},
        {"bad JSON", R"({"status": 200, "body_text": "{\"result\": tru"})"},
        {"no token_id", R"({"status": 200, "body": {"result": true, "additional_data": {}}})"},
        {"no result", R"({"status": 200, "body": {"additional_data": {"token_id": "t"}}})"},
    };
    for (const TransportCase& c : cases) {
        // Each case gets its own environment and service, so alerts, log and settings start empty
        // as ExpectFailedSignIns requires.
        AccountEnvironment env;
        ServiceStandIn service(WithJane());
        ASSERT_TRUE(service.started()) << service.error();
        env.UseService(service);
        service.script(std::string(R"({"rules": [)") + c.rule + "]}");
        ExpectFailedSignIns(env, c.name);
        for (const std::string& name : service.requestNames()) EXPECT_EQ(name, "login") << c.name;
    }
}

TEST(AccountTransport, UntrustedOrWrongHostCertificatesLetNoRequestThrough) {
    // Two separate checks of the client are covered: the certificate's issuer must be trusted, and
    // its name must fit the host that was asked. The rest of the setup is the one that works in
    // the other tests.
    for (auto certificate : {ServiceStandIn::Certificate::OtherAuthority, ServiceStandIn::Certificate::OtherHost}) {
        AccountEnvironment env;
        ServiceStandIn::Options options = WithJane();
        options.certificate = certificate;
        ServiceStandIn service(options);
        ASSERT_TRUE(service.started()) << service.error();
        env.UseService(service);
        ExpectFailedSignIns(env, certificate == ServiceStandIn::Certificate::OtherHost ? "other host"
                                                                                                : "other authority");
        EXPECT_TRUE(service.log().empty());  // the handshake failed: no request arrived
    }
}

TEST(AccountTransport, RefusedPortOrNoServiceConfiguredEndsAsAFailedTransfer) {
    {
        // Each block ends its environment before the next one starts. The address is written to
        // the registry file directly, in place of UseService, and before the account is created.
        AccountEnvironment env;  // a port nobody listens on
        testsupport::writeFile(env.machineRegistry(),
                               "[Software\\Ondix]\n\"serviceAddress\"=\"https://127.0.0.1:1\"\n\"guestAccount\"=\"g\"\n");
        ExpectFailedSignIns(env, "refused port");
    }
    {
        AccountEnvironment env;  // no service named at all
        ExpectFailedSignIns(env, "no service");
    }
    {
        AccountEnvironment env;  // a service named without TLS is not used
        testsupport::writeFile(env.machineRegistry(),
                               "[Software\\Ondix]\n\"serviceAddress\"=\"http://127.0.0.1:1\"\n\"guestAccount\"=\"g\"\n");
        ExpectFailedSignIns(env, "plain http");
    }
}

// The system's trusted authorities are what the client trusts: here the stand-in's authority is
// made the system's (SSL_CERT_FILE) and no test authority is added.
TEST(AccountTransport, TrustsTheSystemsAuthorities) {
    AccountEnvironment env;
    ServiceStandIn service(WithJane());
    ASSERT_TRUE(service.started()) << service.error();
    env.UseService(service);
    // Both variables are changed after UseService, so that these values are the ones in force when
    // the account is made. As the last-declared locals but for the account and the completions,
    // they are restored before the service and the environment are destroyed.
    testsupport::ScopedEnv noTestAuthority("ONDIX_TEST_CA_FILE", std::nullopt);
    testsupport::ScopedEnv system("SSL_CERT_FILE", service.trustedAuthority());
    OndixAccount& account = env.NewAccount();
    Completions done;
    account.Login(kUser, kPassphrase, done.make());
    ASSERT_TRUE(done.waitFor(1));
    EXPECT_TRUE(account.HasUserSession());
}
