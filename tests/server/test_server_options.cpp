// The command line of larkspur-server: what each option sets, and the defaults.
#include "ServerOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(ServerOptions, DefaultsAreThePortsTheClientsUse) {
    ServerOptions options;
    std::string error;
    // Only the command word is given, so every other field keeps its default: HTTP on all
    // interfaces at port 80, program port 7070, and an empty database text.
    ASSERT_TRUE(fn_bParseServerOptions({"serve"}, options, error)) << error;
    EXPECT_EQ(options.sHttpAddress, "0.0.0.0");
    EXPECT_EQ(options.usHttpPort, 80);
    EXPECT_EQ(options.usProgPort, 7070);
    EXPECT_EQ(options.sDatabase, "");
    EXPECT_EQ(options.sCommand, "serve");
}

TEST(ServerOptions, EachOptionSetsItsValue) {
    ServerOptions options;
    std::string error;
    ASSERT_TRUE(
        fn_bParseServerOptions({"--home", "/srv/lk", "--http", "127.0.0.1:0", "--prog-port", "0",
                                "--db", "postgresql://u@h:5432/d", "categorize", "x", "y"},
                               options, error))
        << error;
    EXPECT_EQ(options.sHome, "/srv/lk");
    EXPECT_EQ(options.sHttpAddress, "127.0.0.1");
    EXPECT_EQ(options.usHttpPort, 0);
    EXPECT_EQ(options.usProgPort, 0);
    EXPECT_EQ(options.sDatabase, "postgresql://u@h:5432/d");
    EXPECT_EQ(options.sCommand, "categorize");
    EXPECT_EQ(options.vArgs, (std::vector<std::string>{"x", "y"}));
    // With sHome set, fn_sServerHome returns it as it stands.
    EXPECT_EQ(fn_sServerHome(options), "/srv/lk");
}

TEST(ServerOptions, BadValuesSayWhatIsWrong) {
    // Each case must fail with a non-empty message: no command at all, a missing or out-of-range
    // port, an address with extra colons, an empty or unknown database scheme, an unknown option,
    // and --home with no value.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--http", "127.0.0.1", "serve"},
        {"--http", "::1:80", "serve"},
        {"--http", "127.0.0.1:65536", "serve"},
        {"--http", "127.0.0.1:-1", "serve"},
        {"--prog-port", "123456", "serve"},
        {"--prog-port", "", "serve"},
        {"--db", "", "serve"},
        {"--db", "sqlite:", "serve"},
        {"--db", "mysql://h/d", "serve"},
        {"--frob", "serve"},
        {"--home"},
    };
    for (const auto& args : cases) {
        ServerOptions options;
        std::string error;
        // The argument count shows which case failed.
        EXPECT_FALSE(fn_bParseServerOptions(args, options, error)) << args.size();
        EXPECT_FALSE(error.empty());
    }
}

// Without sHome, each variable is used when the ones tested before it are unset: LARKSPUR_HOME as
// it is, XDG_DATA_HOME plus "/Larkspur", then HOME plus "/.local/share/Larkspur".
TEST(ServerOptions, TheDataFolderFollowsTheEnvironment) {
    ServerOptions options;
    setenv("LARKSPUR_HOME", "/data/lk", 1);
    EXPECT_EQ(fn_sServerHome(options), "/data/lk");
    unsetenv("LARKSPUR_HOME");
    setenv("XDG_DATA_HOME", "/x", 1);
    EXPECT_EQ(fn_sServerHome(options), "/x/Larkspur");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(fn_sServerHome(options), "/home/u/.local/share/Larkspur");
}
