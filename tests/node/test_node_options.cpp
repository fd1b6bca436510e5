/*
 * Tests the node's command-line parser and its command table. fn_bParseNodeOptions reads the
 * global options (--home, --port, --set KEY=VALUE, --help or -h) up to the command word and keeps
 * every later word, option-like ones included, as the command's arguments. It refuses unknown
 * options and bad values, returns false and fills in the error text. The command tests check that
 * looking a name up returns the table's own entry and that the usage text lists exactly the
 * table's entries.
 */
#include "NodeCommands.h"
#include "NodeOptions.h"

#include <gtest/gtest.h>

namespace {
struct Parsed {
    bool ok;
    NodeOptions options;
    std::string error;
};

// Collects the parser's result, the options and the error text, so each case takes one call.
Parsed parse(std::vector<std::string> args) {
    Parsed p;
    p.ok = fn_bParseNodeOptions(args, p.options, &p.error);
    return p;
}
} // namespace

// A --set value may hold a sign ("-1") or be empty ("MAIN:g_sLOCAL_IP=" gives ""). "--seed" comes
// after the command, so it is passed on as an argument instead of being parsed.
TEST(NodeOptions, GlobalOptionsThenCommandAndItsArguments) {
    Parsed p = parse({"--home", "/tmp/h", "--port", "6881", "--set", "BTVOD:g_nLanMask=-1", "--set",
                      "MAIN:g_sLOCAL_IP=", "vod", "x.torrent", "--seed"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.sHome, "/tmp/h");
    ASSERT_TRUE(p.options.usPort.has_value());
    EXPECT_EQ(*p.options.usPort, 6881);
    ASSERT_EQ(p.options.vSets.size(), 2u);
    EXPECT_EQ(p.options.vSets[0], (std::pair<std::string, std::string>{"BTVOD:g_nLanMask", "-1"}));
    EXPECT_EQ(p.options.vSets[1].second, "");
    EXPECT_EQ(p.options.sCommand, "vod");
    EXPECT_EQ(p.options.vArgs, (std::vector<std::string>{"x.torrent", "--seed"}));
}

// Each refused case must also give a reason: no command, a --port without a value, ports 0 and
// 65536, a port with trailing letters, a --set key without a colon or without '=', an overlong
// key, an empty home, and an unknown option.
TEST(NodeOptions, BadInputIsRefusedWithAReason) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--port"},
        {"--port", "0", "info"},
        {"--port", "65536", "info"},
        {"--port", "12ab", "info"},
        {"--set", "NOCOLON=1", "info"},
        {"--set", "MAIN:g_nX", "info"},
        {"--set", "MAIN:" + std::string(130, 'k') + "=1", "info"},
        {"--home", "", "info"},
        {"--verbose", "info"},
    };
    for (const auto& args : bad) {
        Parsed p = parse(args);
        EXPECT_FALSE(p.ok) << testing::PrintToString(args);
        EXPECT_FALSE(p.error.empty()) << testing::PrintToString(args);
    }
}

// -h or --help among the global options sets bHelp; after the command it is only an argument.
TEST(NodeOptions, HelpWinsAnywhereBeforeTheCommand) {
    EXPECT_TRUE(parse({"--help"}).options.bHelp);
    EXPECT_TRUE(parse({"--port", "1", "-h"}).options.bHelp);
    EXPECT_FALSE(parse({"info", "--help"}).options.bHelp);
}

TEST(NodeCommands, UnknownNamesAreNotFound) {
    EXPECT_EQ(fn_pFindNodeCommand("no-such-command"), nullptr);
    EXPECT_EQ(fn_pFindNodeCommand(""), nullptr);
}

// list + 10 skips "commands:\n", which has 10 characters. Everything after that heading must equal
// one "  name arguments" line per table entry, in table order.
TEST(NodeCommands, TheUsageListsExactlyTheCommandsThatExist) {
    const std::string usage = fn_sNodeUsage();
    const size_t list = usage.find("commands:\n");
    ASSERT_NE(list, std::string::npos) << usage;
    std::string expected;
    for (const NodeCommand& command : fn_rNodeCommands()) {
        EXPECT_EQ(fn_pFindNodeCommand(command.sName), &command);
        expected += std::string("  ") + command.sName + " " + command.sArguments + "\n";
    }
    EXPECT_EQ(usage.substr(list + 10), expected);
    EXPECT_NE(expected.find("  info TORRENT\n"), std::string::npos);
}
