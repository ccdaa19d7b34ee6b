// A sign-in (login, device, user information: three requests over HTTPS on loopback) from the
// call to its completion, against the service stand-in; beside it the same three POSTs sent one
// after another by a bare client of the REST library with the same certificate check. Prints the
// medians and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <cpprest/http_client.h>

#include "account/TextProtection.h"
#include "account_test_env.h"

namespace {

using Clock = std::chrono::steady_clock;
using web::http::client::http_client;
using web::http::client::http_client_config;

// Takes its own copy, so sorting leaves the caller's run order alone. The list must not be empty;
// main guarantees at least one run. With an even count it returns the upper of the two middle
// values: for 4 runs, index 2, the third smallest.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// Sends one request and blocks until its answer is parsed. Each call builds its own client, so
// that setup counts in the bare time. A failed connection or a timeout surfaces as an exception
// from get().
web::json::value Post(const testsupport::ServiceStandIn& service, const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& fields) {
    http_client_config config;
    config.set_timeout(std::chrono::seconds(3));
    const std::string authority = service.trustedAuthority();
    // The callback is stored in the configuration and runs later, so it holds its own copy of the
    // path.
    config.set_ssl_context_callback([authority](boost::asio::ssl::context& context) {
        context.load_verify_file(authority);
    });
    http_client client(service.baseAddress(), config);
    web::json::value body = web::json::value::object(true);
    body["api_key"] = web::json::value::string(service.options().apiKey);
    for (const auto& [key, value] : fields) body[key] = web::json::value::string(value);
    web::http::http_request request(web::http::methods::POST);
    request.set_request_uri(name);
    request.set_body(body.serialize(), "application/json");
    // Passing true parses the body as JSON whatever content type the answer declares.
    return client.request(request).get().extract_json(true).get();
}

}  // namespace

int main(int argc, char** argv) {
    // An argument of 0 or one that is not a number gives a single run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    accounttest::AccountEnvironment env;
    testsupport::ServiceStandIn::Options options;
    // Both sign-ins below use this name and password, so change them together.
    options.users.push_back({"jane@example.com", "pw", "Jane", "{}"});
    testsupport::ServiceStandIn service(options);
    if (!service.started()) {
        std::fprintf(stderr, "the service stand-in did not start: %s\n", service.error().c_str());
        return 1;
    }
    env.UseService(service);
    OndixAccount& account = env.NewAccount();
    // Computed once, outside the timed sections, so hashing is not charged to the bare client.
    const std::string staticId = Sha256Hex(MachineKey());

    std::vector<double> login, bare;
    for (int i = 0; i < runs; ++i) {
        accounttest::Completions done;
        const auto begin = Clock::now();
        account.Login("jane@example.com", "pw", done.make());
        if (!done.waitFor(1, std::chrono::seconds(20))) {
            std::fprintf(stderr, "run %d: the sign-in did not complete\n", i + 1);
            return 1;
        }
        // The time is taken before the wait below, which keeps requests still running out of the
        // bare client's measurement.
        login.push_back(Ms(begin));
        accounttest::AccountEnvironment::WaitForRequestsToEnd();

        const auto bareBegin = Clock::now();
        const web::json::value answer = Post(service, "login",
                                             {{"username", "jane@example.com"}, {"passphrase", "pw"},
                                              {"device_id", "{bench}"}, {"static_device_id", staticId}});
        // The next two requests need this token, so they cannot be sent before the login is
        // answered.
        const std::string token = answer.at("additional_data").at("token_id").as_string();
        Post(service, "setDevice", {{"token_id", token}, {"device_id", "{bench}"}, {"device_description", "bench"}});
        Post(service, "getUserInfo", {{"token_id", token}, {"static_device_id", staticId}});
        bare.push_back(Ms(bareBegin));
        std::printf("run %d: Login %.2f ms, bare client %.2f ms\n", i + 1, login.back(), bare.back());
    }
    // A ratio above 1 means Login is slower: 12 ms against 10 ms gives 1.20.
    const double a = Median(login), b = Median(bare);
    std::printf("Login to its completion (3 requests): median %.2f ms; bare client: median %.2f ms; ratio %.2f (%d runs)\n",
                a, b, a / b, runs);
    return 0;
}
