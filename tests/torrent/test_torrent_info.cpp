/*
 * Tests how CTorrentInfo parses bencoded torrent text: single- and multi-file layouts, the info
 * hash, rejection of malformed or escaping content, inclusive limits, trackers, code pages and
 * conversion to UTF-8, digests, name sanitizing and loading from disk. Inputs are built with the
 * TorrentBuilder helpers and go through parse, which turns fn_bParseTorrent's result and reason
 * into a gtest AssertionResult. Expected values are derived independently, for example the info
 * hash as fn_sSha1 of the info text. Several tests reuse one object for repeated parses, which
 * also checks that each parse replaces the earlier state.
 */
#include "CTorrentInfo.h"
#include "TestTempDir.h"
#include "TorrentBuilder.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace tt;

namespace {
// Parses the text; a failure carries the loader's reason as its message.
testing::AssertionResult parse(CTorrentInfo& info, const std::string& text) {
    // The parser reads from a CByteBuffer, so the text is copied in as raw bytes, embedded zero
    // bytes included.
    CByteBuffer buffer;
    buffer.fn_bAppendBytes(text.data(), text.size());
    std::string error;
    // Anything the loader prints is captured and thrown away; the capture must be ended on every
    // path before returning.
    testing::internal::CaptureStdout();
    bool ok = info.fn_bParseTorrent(buffer, &error);
    testing::internal::GetCapturedStdout();
    if (ok)
        return testing::AssertionSuccess();
    // The reason becomes the failure message, which MalformedTorrentsFail requires to be
    // non-empty.
    return testing::AssertionFailure() << error;
}

std::vector<std::string> paths(const CTorrentInfo& info) {
    std::vector<std::string> out;
    for (const CTorrentFileEntry& file : info.fn_rGetFiles())
        out.push_back(file.sPath);
    return out;
}

// The raw 20 bytes, so the result compares directly with fn_sSha1's output.
std::string infoHash(const CTorrentInfo& info) {
    return std::string(reinterpret_cast<const char*>(info.fn_pGetInfoHash()), 20);
}
} // namespace

TEST(TorrentInfo, MultiFileTorrentJoinsSanitizedElements) {
    // Four files of 100 + 200 + 5 + 0 = 305 bytes; elements are joined with '/', each character in
    // ":<>?" turns into '_' ("x:y" becomes "x_y", "p<q>?" becomes "p_q__"), and a zero-length file
    // is accepted.
    const std::string info =
        multiInfo({{{"a.avi"}, 100}, {{"dir", "b.avi"}, 200}, {{"x:y", "p<q>?"}, 5}, {{"e"}, 0}});
    CTorrentInfo torrentInfo;
    ASSERT_TRUE(parse(torrentInfo, torrent(info)));
    EXPECT_TRUE(torrentInfo.fn_bIsValid());
    EXPECT_FALSE(torrentInfo.fn_bHasWarning());
    EXPECT_EQ(paths(torrentInfo),
              (std::vector<std::string>{"a.avi", "dir/b.avi", "x_y/p_q__", "e"}));
    EXPECT_EQ(torrentInfo.fn_rGetFiles()[1].nLength, 200);
    EXPECT_EQ(torrentInfo.fn_nGetTotalLength(), 305);
    // 305 bytes fit in one piece of 16384, so a single 20-byte hash is expected.
    EXPECT_EQ(torrentInfo.fn_nGetPieceLength(), 16384u);
    EXPECT_EQ(torrentInfo.fn_nGetPieceCount(), 1u);
    EXPECT_EQ(torrentInfo.fn_rGetPieceHashes(), pieceHashes(1));
    EXPECT_EQ(torrentInfo.fn_sGetName(), "pack");
    EXPECT_EQ(infoHash(torrentInfo), fn_sSha1(info));
}

TEST(TorrentInfo, SingleFileTorrentUsesTheNameAsPathWithoutBlanks) {
    // The name keeps its surrounding blanks, but the file path is trimmed. 40000 bytes need 3
    // pieces of 16384, since 2 × 16384 = 32768 is too few.
    const std::string info = singleInfo(" movie.avi ", 40000);
    CTorrentInfo torrentInfo;
    ASSERT_TRUE(parse(torrentInfo, torrent(info)));
    EXPECT_EQ(torrentInfo.fn_sGetName(), " movie.avi ");
    EXPECT_EQ(paths(torrentInfo), std::vector<std::string>{"movie.avi"});
    EXPECT_EQ(torrentInfo.fn_nGetPieceCount(), 3u);
    EXPECT_EQ(torrentInfo.fn_nGetTotalLength(), 40000);
    EXPECT_EQ(infoHash(torrentInfo), fn_sSha1(info));
}

TEST(TorrentInfo, TheInfoHashCoversTheInfoDictionaryAsStored) {
    // Keys out of order and a hexadecimal number: hashed as the canonical re-encoding
    // in file order.
    const std::string stored =
        "d4:name1:x6:lengthi0x10e12:piece lengthi16384e6:pieces20:" + pieceHashes(1) + "e";
    const std::string canonical =
        "d4:name1:x6:lengthi16e12:piece lengthi16384e6:pieces20:" + pieceHashes(1) + "e";
    CTorrentInfo torrentInfo;
    ASSERT_TRUE(parse(torrentInfo, torrent(stored)));
    // The stored text, which spells the length as i0x10e, would give a different hash; only the
    // re-encoded form matches.
    EXPECT_EQ(infoHash(torrentInfo), fn_sSha1(canonical));
}

// Every case must fail, leave the object invalid and give a reason. The lambdas vary one field of
// an otherwise valid single-file info dictionary with length 100, piece length 16384 and one
// 20-byte hash.
TEST(TorrentInfo, MalformedTorrentsFail) {
    const std::string one = pieceHashes(1);
    auto withPieces = [](const std::string& pieces) {
        return dict({{"length", num(100)},
                     {"name", str("m")},
                     {"piece length", num(16384)},
                     {"pieces", str(pieces)}});
    };
    auto withPieceLength = [&](const std::string& value) {
        return dict({{"length", num(100)},
                     {"name", str("m")},
                     {"piece length", value},
                     {"pieces", str(one)}});
    };
    auto withLength = [&](const std::string& value) {
        return dict({{"length", value},
                     {"name", str("m")},
                     {"piece length", num(16384)},
                     {"pieces", str(one)}});
    };
    auto withFiles = [&](const std::string& files) {
        return dict({{"files", files},
                     {"name", str("m")},
                     {"piece length", num(16384)},
                     {"pieces", str(one)}});
    };
    // 33 elements is one more than the 32 that LimitsAreInclusive accepts.
    std::vector<std::string> manyElements(33, str("p"));
    std::vector<std::string> manyFiles(8193,
                                       dict({{"length", num(0)}, {"path", list({str("f")})}}));
    // Some cases fail on just one rule: 2^32 + 16384 has 16384 as its low 32 bits, so only a
    // full-width range check rejects it, and the file lengths -1 and 101 add up to the 100 that
    // one hash covers, so only the sign test catches them. A content sha1 must be 20 bytes and an
    // ed2k digest 16, as in DigestsAreSharedByAOneFileTorrent.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"not bencoded", "d4:info"},
        {"root is a list", list({singleInfo("m", 100)})},
        {"no info", dict({{"announce", str("http://t/a")}})},
        {"info is a string", torrent(str("x"))},
        {"pieces of 41 bytes", torrent(withPieces(one + one + "x"))},
        {"no pieces", torrent(withPieces(""))},
        {"pieces not matching the length", torrent(withPieces(one + one))},
        {"piece length 0", torrent(withPieceLength(num(0)))},
        {"negative piece length", torrent(withPieceLength(num(-16384)))},
        {"piece length beyond 32 bits", torrent(withPieceLength(num((int64_t{1} << 32) + 16384)))},
        {"piece length as text", torrent(withPieceLength(str("16384")))},
        {"length 0", torrent(withLength(num(0)))},
        {"negative length", torrent(withLength(num(-5)))},
        {"length as text", torrent(withLength(str("100")))},
        {"no files", torrent(withFiles(list({})))},
        {"files not a list", torrent(withFiles(str("f")))},
        {"8193 files", torrent(withFiles(list(manyFiles)))},
        {"file entry not a dictionary", torrent(withFiles(list({str("f")})))},
        {"file without length", torrent(withFiles(list({dict({{"path", list({str("f")})}})})))},
        {"negative file length",
         torrent(withFiles(list({dict({{"length", num(-1)}, {"path", list({str("f")})}}),
                                 dict({{"length", num(101)}, {"path", list({str("g")})}})})))},
        {"path not a list",
         torrent(withFiles(list({dict({{"length", num(100)}, {"path", str("f")}})})))},
        {"33 path elements",
         torrent(withFiles(list({dict({{"length", num(100)}, {"path", list(manyElements)}})})))},
        {"path element not a string",
         torrent(
             withFiles(list({dict({{"length", num(100)}, {"path", list({str("a"), num(1)})}})})))},
        {"first element #ERROR#",
         torrent(withFiles(
             list({dict({{"length", num(100)}, {"path", list({str("#ERROR#"), str("b")})}})})))},
        {"content sha1 of 19 bytes", torrent(dict({{"length", num(100)},
                                                   {"name", str("m")},
                                                   {"piece length", num(16384)},
                                                   {"pieces", str(one)},
                                                   {"sha1", str(std::string(19, 's'))}}))},
        {"file ed2k of 15 bytes", torrent(withFiles(list({dict({{"ed2k", str(std::string(15, 'e'))},
                                                                {"length", num(100)},
                                                                {"path", list({str("f")})}})})))},
    };
    // A fresh object per case, so validity is judged on this parse alone.
    for (const auto& c : cases) {
        CTorrentInfo torrentInfo;
        const testing::AssertionResult parsed = parse(torrentInfo, c.text);
        EXPECT_FALSE(parsed) << c.what;
        EXPECT_FALSE(torrentInfo.fn_bIsValid()) << c.what;
        // The failure's message is the loader's reason.
        EXPECT_STRNE(parsed.message(), "") << c.what;
    }
}

// MAX_FILES files are accepted, as are 32 path elements: 32 "p" joined by 31 separators make 63
// bytes. The second parse reuses the object and its file list is replaced.
TEST(TorrentInfo, LimitsAreInclusive) {
    std::vector<FileSpec> files(CTorrentInfo::MAX_FILES, FileSpec{{"f"}, 1});
    CTorrentInfo torrentInfo;
    EXPECT_TRUE(parse(torrentInfo, torrent(multiInfo(files))));
    EXPECT_EQ(torrentInfo.fn_rGetFiles().size(), CTorrentInfo::MAX_FILES);

    std::vector<std::string> elements(32, "p");
    EXPECT_TRUE(parse(torrentInfo, torrent(multiInfo({{elements, 10}}))));
    EXPECT_EQ(paths(torrentInfo).front().size(), 32u * 2 - 1);
}

// Absolute names, backslash or drive prefixes, any ".." component and names of only blanks must
// fail for a single-file torrent.
TEST(TorrentInfo, PathsThatLeaveTheTaskFolderFail) {
    const std::string singleNames[] = {
        "..\\movie.avi", "../movie.avi", "/etc/passwd", "\\movie.avi", "c:movie.avi", "..",
        "a/..",          "a/../b",       "   ",
    };
    for (const std::string& name : singleNames) {
        CTorrentInfo torrentInfo;
        EXPECT_FALSE(parse(torrentInfo, torrent(singleInfo(name, 100)))) << name;
    }
    const std::vector<std::string> elementLists[] = {
        {".."}, {"..", "x"}, {"a", ".."}, {"", "..", "x"}};
    for (const auto& elements : elementLists) {
        CTorrentInfo torrentInfo;
        EXPECT_FALSE(parse(torrentInfo, torrent(multiInfo({{elements, 100}}))))
            << testing::PrintToString(elements);
    }
    // Separators inside an element are made harmless rather than refused.
    CTorrentInfo torrentInfo;
    // Separators inside an element become '_', so "../../etc" turns into ".._.._etc", which is no
    // longer a parent reference.
    ASSERT_TRUE(parse(torrentInfo, torrent(multiInfo({{{"../../etc", "passwd"}, 100}}))));
    EXPECT_EQ(paths(torrentInfo), std::vector<std::string>{".._.._etc/passwd"});
}

TEST(TorrentInfo, TrackersFromAnnounceListAndAnnounce) {
    // The second entry is not a list and still takes tier 1; the udp URL and the number are
    // dropped, leaving three trackers in tiers 0, 2 and 3.
    const std::string tiers =
        list({list({str("http://a/announce"), str("udp://b:80")}), str("x"),
              list({str("http://c/announce"), num(5)}), list({str("https://d/announce")})});
    CTorrentInfo torrentInfo;
    ASSERT_TRUE(parse(torrentInfo, torrent(singleInfo("m", 10), {{"announce", str("udp://u:80")},
                                                                 {"announce-list", tiers}})));
    EXPECT_TRUE(torrentInfo.fn_bHasWarning());
    EXPECT_FALSE(torrentInfo.fn_bHasAnnounce());
    EXPECT_EQ(torrentInfo.fn_sGetPrimaryTracker(), "https://d/announce");
    ASSERT_EQ(torrentInfo.fn_rGetTrackers().size(), 3u);
    EXPECT_EQ(torrentInfo.fn_rGetTrackers()[0].sUrl, "http://a/announce");
    EXPECT_EQ(torrentInfo.fn_rGetTrackers()[0].nTier, 0);
    EXPECT_EQ(torrentInfo.fn_rGetTrackers()[1].nTier, 2);
    EXPECT_EQ(torrentInfo.fn_rGetTrackers()[2].nTier, 3);

    ASSERT_TRUE(parse(torrentInfo, torrent(singleInfo("m", 10), {{"announce", str("http://main/a")},
                                                                 {"announce-list", tiers}})));
    // Same tiers with an http announce: no warning, so the dropped tier entries alone do not raise
    // one, and the announce becomes the primary tracker.
    EXPECT_FALSE(torrentInfo.fn_bHasWarning());
    EXPECT_TRUE(torrentInfo.fn_bHasAnnounce());
    EXPECT_EQ(torrentInfo.fn_rGetAnnounce().sUrl, "http://main/a");
    EXPECT_EQ(torrentInfo.fn_sGetPrimaryTracker(), "http://main/a");
}

TEST(TorrentInfo, TrackerListIsBounded) {
    std::vector<std::string> urls;
    // Five URLs more than MAX_TRACKERS in a single tier; only MAX_TRACKERS are kept, and the cut
    // sets the warning.
    for (size_t i = 0; i < CTorrentInfo::MAX_TRACKERS + 5; ++i)
        urls.push_back(str("http://t" + std::to_string(i) + "/announce"));
    CTorrentInfo torrentInfo;
    ASSERT_TRUE(
        parse(torrentInfo, torrent(singleInfo("m", 10), {{"announce-list", list({list(urls)})}})));
    EXPECT_EQ(torrentInfo.fn_rGetTrackers().size(), CTorrentInfo::MAX_TRACKERS);
    EXPECT_TRUE(torrentInfo.fn_bHasWarning());
}

// Each case gives the torrent head keys and the code page expected. A numeric codepage wins over
// encoding (950 beats "GBK"); a codepage given as a string is not used, so "Korean" decides and
// gives 949. Unknown, lowercase or too-short names give 0.
TEST(TorrentInfo, CodePageFromCodepageOrEncoding) {
    const struct {
        std::vector<std::pair<std::string, std::string>> head;
        uint32_t codePage;
    } cases[] = {
        {{{"encoding", str("GBK")}}, 936},
        {{{"encoding", str("Windows-1252")}}, 1252},
        {{{"encoding", str("CP0")}}, 0},
        {{{"encoding", str("CP949")}}, 949},
        {{{"encoding", str("UTF-8")}}, 65001},
        {{{"encoding", str("utf8")}}, 0}, // the names are case-sensitive
        {{{"encoding", str("BIG5-HKSCS")}}, 950},
        {{{"encoding", str("Shift-JIS")}}, 932},
        {{{"encoding", str("ANSI")}}, 0},
        {{{"encoding", str("GB")}}, 0}, // too short to name one
        {{{"codepage", num(950)}, {"encoding", str("GBK")}}, 950},
        {{{"codepage", str("950")}, {"encoding", str("Korean")}}, 949},
    };
    for (const auto& c : cases) {
        CTorrentInfo torrentInfo;
        ASSERT_TRUE(parse(torrentInfo, torrent(singleInfo("m", 10), c.head)));
        EXPECT_EQ(torrentInfo.fn_nGetCodePage(), c.codePage) << testing::PrintToString(c.head);
    }
}

// Names and path elements are converted to UTF-8. Without a code page, valid UTF-8 is kept and
// other bytes are read as GBK. A byte that cannot be converted becomes '_' and sets the warning,
// and an unknown code page such as 4242 is handled like UTF-8.
TEST(TorrentInfo, NamesAndPathsAreConvertedToUtf8) {
    const std::string gbkHello = "\xC4\xE3\xBA\xC3";    // 你好 in GBK
    const std::string big5Chinese = "\xA4\xA4\xA4\xE5"; // 中文 in Big5
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> head;
        std::string name;
        std::string element;
        std::string expectedName;
        std::string expectedPath;
        bool warning;
    } cases[] = {
        {"GBK by code page",
         {{"codepage", num(936)}},
         gbkHello,
         gbkHello + ".rm",
         "你好",
         "你好.rm",
         false},
        {"Big5 by encoding", {{"encoding", str("BIG5")}}, big5Chinese, "a", "中文", "a", false},
        {"no code page, not UTF-8: GBK", {}, "x", gbkHello, "x", "你好", false},
        {"no code page, UTF-8 kept", {}, "中文", "你好", "中文", "你好", false},
        {"UTF-8 with a stray byte", {{"codepage", num(65001)}}, "a\xFFz", "b", "a_z", "b", true},
        {"GBK with an unconvertible byte",
         {{"codepage", num(936)}},
         gbkHello + "\xFF",
         "c",
         "你好_",
         "c",
         true},
        {"unknown code page keeps UTF-8",
         {{"codepage", num(4242)}},
         "中\x80",
         "d",
         "中_",
         "d",
         true},
    };
    for (const auto& c : cases) {
        CTorrentInfo torrentInfo;
        // multiInfo takes the torrent name as its second argument; a single path element holds the
        // tested path text.
        ASSERT_TRUE(parse(torrentInfo, torrent(multiInfo({{{c.element}, 10}}, c.name), c.head)))
            << c.what << ": ";
        EXPECT_EQ(torrentInfo.fn_sGetName(), c.expectedName) << c.what;
        EXPECT_EQ(paths(torrentInfo), std::vector<std::string>{c.expectedPath}) << c.what;
        EXPECT_EQ(torrentInfo.fn_bHasWarning(), c.warning) << c.what;
    }
}

TEST(TorrentInfo, DescriptiveTextsAndUnusableNames) {
    CTorrentInfo torrentInfo;
    // The name is empty, the comment is "#ERROR#" and the creation date 0x123456789 needs more
    // than 32 bits.
    ASSERT_TRUE(
        parse(torrentInfo, torrent(singleInfo("", 10), {{"comment", str("#ERROR#")},
                                                        {"created by", str("maker 1")},
                                                        {"creation date", num(0x1'2345'6789)}})));
    EXPECT_EQ(torrentInfo.fn_sGetComment(), "");
    EXPECT_EQ(torrentInfo.fn_sGetCreatedBy(), "maker 1");
    // Only the low 32 bits of the date are kept: 0x1'2345'6789 becomes 0x2345'6789.
    EXPECT_EQ(torrentInfo.fn_nGetCreationDate(), 0x2345'6789u);
    // An empty name is replaced by a generated one starting with "Unnamed_Torrent_", which also
    // serves as the single file's path.
    EXPECT_EQ(torrentInfo.fn_sGetName().rfind("Unnamed_Torrent_", 0), 0u);
    EXPECT_EQ(paths(torrentInfo), std::vector<std::string>{torrentInfo.fn_sGetName()});

    // A first path element that is empty or needs sanitizing still parses but sets the warning;
    // "ok" does not.
    for (const std::string first : {"", "what?", "ok"}) {
        ASSERT_TRUE(parse(torrentInfo, torrent(multiInfo({{{first, "f"}, 10}}))));
        EXPECT_EQ(torrentInfo.fn_bHasWarning(), first != "ok") << first;
    }
}

// When there is exactly one file, digests pass both ways: an info-level sha1 appears in the file's
// digests, a file's sha1 appears at torrent level, and an info-level ed2k appears on the file. The
// tiger flag stays false because no such digest is given.
TEST(TorrentInfo, DigestsAreSharedByAOneFileTorrent) {
    const std::string sha(20, 's');
    const std::string ed2k(16, 'e');
    CTorrentInfo torrentInfo;
    ASSERT_TRUE(parse(torrentInfo, torrent(dict({{"length", num(10)},
                                                 {"name", str("m")},
                                                 {"piece length", num(16384)},
                                                 {"pieces", str(pieceHashes(1))},
                                                 {"sha1", str(sha)}}))));
    const CTorrentDigests& file = torrentInfo.fn_rGetFiles().front().cDigests;
    EXPECT_TRUE(file.bSha1);
    EXPECT_EQ(std::string(file.aSha1.begin(), file.aSha1.end()), sha);

    const std::string info =
        dict({{"ed2k", str(ed2k)},
              {"files",
               list({dict({{"length", num(10)}, {"path", list({str("f")})}, {"sha1", str(sha)}})})},
              {"name", str("m")},
              {"piece length", num(16384)},
              {"pieces", str(pieceHashes(1))}});
    ASSERT_TRUE(parse(torrentInfo, torrent(info)));
    const CTorrentDigests& whole = torrentInfo.fn_rGetDigests();
    const CTorrentDigests& only = torrentInfo.fn_rGetFiles().front().cDigests;
    EXPECT_TRUE(whole.bSha1);
    EXPECT_EQ(std::string(whole.aSha1.begin(), whole.aSha1.end()), sha);
    EXPECT_TRUE(only.bEd2k);
    EXPECT_EQ(std::string(only.aEd2k.begin(), only.aEd2k.end()), ed2k);
    EXPECT_FALSE(whole.bTiger);
}

// A failed parse (length 0) after a successful one clears the files, trackers, pieces and
// validity.
TEST(TorrentInfo, AFailedParseKeepsNothing) {
    CTorrentInfo torrentInfo;
    ASSERT_TRUE(
        parse(torrentInfo, torrent(singleInfo("m", 10), {{"announce", str("http://t/a")}})));
    EXPECT_FALSE(parse(torrentInfo, torrent(singleInfo("m", 0))));
    EXPECT_FALSE(torrentInfo.fn_bIsValid());
    EXPECT_TRUE(torrentInfo.fn_rGetFiles().empty());
    EXPECT_EQ(torrentInfo.fn_sGetPrimaryTracker(), "");
    EXPECT_EQ(torrentInfo.fn_nGetPieceCount(), 0u);
}

// Each of \/:*?"<>| becomes '_', and names are cut to 255 bytes while keeping a short extension:
// 300 x + ".avi" gives 251 + 4 bytes. Without an extension, and for "a." followed by 300 x, the
// result is also 255 bytes. 150 two-byte characters plus ".rmvb" keep the first 250 bytes, which
// end on a character boundary.
TEST(TorrentSanitize, NamesBecomeSafeAndShortEnough) {
    const std::string longBase(300, 'x');
    const std::string accented = [] {
        std::string s;
        for (int i = 0; i < 150; ++i)
            s += "\xC3\xA9"; // é, two bytes
        return s;
    }();
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"a:b?c", "a_b_c"},
        {"\\/:*?\"<>|", "_________"},
        {"plain name.avi", "plain name.avi"},
        {longBase + ".avi", std::string(251, 'x') + ".avi"},
        {longBase, std::string(255, 'x')},
        {"a." + longBase, "a." + std::string(253, 'x')},
        {accented + ".rmvb", accented.substr(0, 250) + ".rmvb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTorrentInfo::fn_sSanitizeName(c.in), c.out) << c.in;
}

// A missing path and a folder both fail with the same printed line; a bencoding error prints a
// different one.
TEST(TorrentFile, LoadsFromDiskAndRefusesWhatItCannotUse) {
    CTestTempDir dir;
    const std::string info = singleInfo("m.avi", 5000);
    CTorrentInfo torrentInfo;
    ASSERT_TRUE(torrentInfo.fn_bLoadTorrentFile(dir.fn_sWrite("ok.torrent", torrent(info))));
    EXPECT_EQ(infoHash(torrentInfo), fn_sSha1(info));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(torrentInfo.fn_bLoadTorrentFile(dir.fn_sFile("missing.torrent")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "种子文件路径错误，无法加载!\n");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(torrentInfo.fn_bLoadTorrentFile(dir.fn_sPath()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "种子文件路径错误，无法加载!\n");

    // 20 MiB and more are refused before anything is read or printed.
    const std::string large = dir.fn_sWrite("large.torrent", torrent(info));
    // Extending the file adds zero bytes after the torrent; at exactly MAX_FILE_SIZE it is
    // refused, and at one byte less it still loads.
    std::filesystem::resize_file(large, CTorrentInfo::MAX_FILE_SIZE);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(torrentInfo.fn_bLoadTorrentFile(large));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::filesystem::resize_file(large, CTorrentInfo::MAX_FILE_SIZE - 1);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(torrentInfo.fn_bLoadTorrentFile(large)); // trailing bytes are ignored
    testing::internal::GetCapturedStdout();

    testing::internal::CaptureStdout();
    EXPECT_FALSE(torrentInfo.fn_bLoadTorrentFile(dir.fn_sWrite("bad.torrent", "d4:info")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Decode exception!\n");
}
