// "/api/update" of the real executable. A build given no update endpoint
// (as this one) has updates off: the status says so and a POST asks nobody.
#include <gtest/gtest.h>

#include "harness.h"

using kvtest::Host;

TEST(UpdateRoute, BuildWithoutEndpointReportsUpdatesOff) {
    Host host;
    ASSERT_TRUE(host.ok());
    const std::string off =
        "{\"checking\":false,\"enabled\":false,\"error\":\"\",\"latest\":\"\",\"ready\":\"\",\"version\":\"1.3.2\"}\n";
    for (const char* method : {"GET", "POST", "PUT"}) {
        auto r = host.request(method, "/api/update", "", {});
        EXPECT_EQ(r.status, 200) << method;
        EXPECT_EQ(r.header("content-type"), "application/json") << method;
        EXPECT_EQ(r.body, off) << method;
    }
    // Behind the front door like every route.
    EXPECT_EQ(host.get("/api/update", false).status, 403);
    EXPECT_EQ(host.readLog().find("update"), std::string::npos) << host.readLog();
}
