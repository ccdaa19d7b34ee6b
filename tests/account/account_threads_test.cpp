// A sign-in whose answers write the account's fields on pool threads while another thread reads
// them all the time (run under the thread sanitizer).
#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "account_test_env.h"

using accounttest::AccountEnvironment;
using accounttest::Completions;
using testsupport::ServiceStandIn;

TEST(AccountThreads, SignInWhileAnotherThreadReadsTheFields) {
    AccountEnvironment env;
    ServiceStandIn::Options options;
    options.users.push_back({"jane@example.com", "pw", "Jane", "{}"});
    ServiceStandIn service(options);
    ASSERT_TRUE(service.started()) << service.error();
    env.UseService(service);
    OndixAccount& account = env.NewAccount();

    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::thread reader([&] {
        while (!stop) {
            bool user = false;
            wxString token;
            {
                // The session changes in one step under this lock; the two reads are taken as one.
                std::lock_guard<std::mutex> session(account.sessionMutex);
                user = account.HasUserSession();
                token = account.sessionToken.Get();
            }
            const wxString name = account.userName.Get() + account.userDisplayName.Get();
            const std::string agent = account.userAgent.Get().utf8_string();
            if (user) { EXPECT_FALSE(token.empty()); }
            EXPECT_FALSE(agent.empty());
            ++reads;
        }
    });
    Completions done;
    account.Login("jane@example.com", "pw", done.make());
    EXPECT_TRUE(done.waitFor(1));
    account.SetUserDisplayName("Jane Doe", done.makeNameCallback());
    EXPECT_TRUE(done.waitFor(2));
    account.Logout(done.make());
    EXPECT_TRUE(done.waitFor(3));
    EXPECT_TRUE(AccountEnvironment::WaitForRequestsToEnd());
    stop = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_FALSE(account.HasSession());
}
