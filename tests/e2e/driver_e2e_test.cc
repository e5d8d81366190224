// driver_e2e_test.cc -- the rlload driver's own behaviour: help, version, usage text, exit
// statuses, the joining of arguments.
#include <gtest/gtest.h>

#include "support/testutil.h"

namespace {

class DriverTest : public TempDirTest {};

TEST_F(DriverTest, VersionAndHelp)
{
    driver_result v = run_driver({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("rlload ", 0), 0u);
    driver_result h = run_driver({"--help"});
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("--host-dir"), std::string::npos);
    EXPECT_NE(h.out.find("-textfile"), std::string::npos);
}

} // namespace
