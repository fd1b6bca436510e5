// What a saved command line opens: video-on-demand and live links, torrent and media files.
#include "AppTestSupport.h"
#include "CommandLineTarget.h"
#include "InfoHash.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// Forty hex digits are the text form of a 20-byte hash. HASH_UPPER is the same value in capitals,
// so the cases can check that parsing accepts either case while hexOf always gives it back in
// lower case.
constexpr const char* HASH = "00112233445566778899aabbccddeeff00112233";
constexpr const char* HASH_UPPER = "00112233445566778899AABBCCDDEEFF00112233";

// Turns the parsed 20-byte hash back into hex so the cases can compare against text. A hash that
// was cut short shows up here as trailing zeros.
std::string hexOf(const PlayLinkRequest& request) {
    return fn_sHashToHex(request.aHash.data());
}

// "lkvod://" + path + HASH + ".torrent?" + query.
std::string vodLink(const std::string& path, const std::string& hash, const std::string& query) {
    return "lkvod://" + path + hash + ".torrent?" + query;
}
} // namespace

TEST(VodLink, QueryPositionHashAndName) {
    struct Case {
        std::string sLink;
        bool bPlays;
        // Only the hash, name and URL of a case with bPlays true are ever compared. The others are
        // left empty.
        std::string sHash; // lower case
        std::string sName;
        std::string sUrl;
    };
    // The name is read from a fixed offset, six characters past '?', whatever those characters
    // are. "?xy=Film" therefore yields "lm". Decoding turns "%20" into a space and "%25" into '%',
    // and keeps a '%' that has only one digit after it, so "100%25%2" becomes "100%%2".
    const Case cases[] = {
        {vodLink("h/", HASH, "name=天下无贼"), true, HASH, "天下无贼",
         std::string("http://h/") + HASH + ".torrent"},
        // The '?' at index 56 is too close; at 57 it is far enough.
        {vodLink("", HASH, "name=x"), false, "", "", ""},
        {vodLink("h", HASH, "name=x"), true, HASH, "x",
         std::string("http://h") + HASH + ".torrent"},
        // Any four characters before '='; only positions count.
        {vodLink("srv:8080/t/", HASH, "abcd=Film"), true, HASH, "Film",
         std::string("http://srv:8080/t/") + HASH + ".torrent"},
        {vodLink("h/", HASH, "xy=Film"), true, HASH, "lm",
         std::string("http://h/") + HASH + ".torrent"},
        {vodLink("h/", HASH_UPPER, "name=A"), true, HASH, "A",
         std::string("http://h/") + HASH_UPPER + ".torrent"},
        // A browser hands the name over percent-encoded; a stray '%' stays.
        {vodLink("h/", HASH, "name=Client%20clip"), true, HASH, "Client clip",
         std::string("http://h/") + HASH + ".torrent"},
        {vodLink("h/", HASH, "name=100%25%2"), true, HASH, "100%%2",
         std::string("http://h/") + HASH + ".torrent"},
        // Shorter queries give an empty name, never a read past the end.
        {vodLink("h/", HASH, "name="), true, HASH, "",
         std::string("http://h/") + HASH + ".torrent"},
        {vodLink("h/", HASH, ""), true, HASH, "", std::string("http://h/") + HASH + ".torrent"},
        // A non-hexadecimal pair stops the hash there; the rest stays zero.
        {vodLink("h/", "0011zz33445566778899aabbccddeeff00112233", "name=A"), true,
         "0011000000000000000000000000000000000000", "A",
         "http://h/0011zz33445566778899aabbccddeeff00112233.torrent"},
        {"lkvod://h/" + std::string(HASH) + ".torrent", false, "", "", ""}, // no '?'
        {"lkvod://" + std::string(60, 'x'), false, "", "", ""},
    };
    // ASSERT_EQ ends the test on a wrong verdict, so the fields of an absent request are never
    // read.
    for (const Case& c : cases) {
        const auto request = fn_cParseVodLink(c.sLink);
        ASSERT_EQ(request.has_value(), c.bPlays) << c.sLink;
        if (!request)
            continue;
        EXPECT_EQ(request->eKind, PROGRAM_KIND_VOD);
        EXPECT_EQ(hexOf(*request), c.sHash) << c.sLink;
        EXPECT_EQ(request->sName, c.sName) << c.sLink;
        // The torrent URL keeps the hash exactly as it was typed (HASH_UPPER stays in capitals),
        // while the parsed bytes always compare in lower case.
        EXPECT_EQ(request->sTorrentUrl, c.sUrl) << c.sLink;
    }
}

TEST(LiveLink, LengthDecidesHashAndName) {
    // "lklive://" + 40 digits is 49 characters; then "/" and what follows.
    const std::string base = "lklive://" + std::string(HASH_UPPER);
    struct Case {
        std::string sLink;
        bool bPlays;
        std::string sName;
    };
    const Case cases[] = {
        {base + "/x", false, ""},       // 51 characters
        {base + "/xy", true, ""},       // 52
        {base + "/?name=", true, ""},   // 56
        {base + "/?name=N", true, "N"}, // 57
        {base + "/?name=新闻台", true, "新闻台"},
        {base + "/?name=%E6%96%B0%e9%97%bb%zz", true, "新闻%zz"},
        {"lklive://" + std::string(43, 'z'), true, ""},
        {"lkvideo://" + std::string(60, 'a'), false, ""},
    };
    for (const Case& c : cases) {
        const auto request = fn_cParseLiveLink(c.sLink);
        // The length is printed along with the link, since the length alone decides these cases.
        ASSERT_EQ(request.has_value(), c.bPlays) << c.sLink << " (" << c.sLink.size() << ")";
        if (!request)
            continue;
        EXPECT_EQ(request->eKind, PROGRAM_KIND_LIVE);
        EXPECT_EQ(request->sName, c.sName) << c.sLink;
        // A live request never carries a torrent URL.
        EXPECT_TRUE(request->sTorrentUrl.empty());
    }
    EXPECT_EQ(hexOf(*fn_cParseLiveLink(base + "/xy")), HASH);
    // No pair of 'z' characters is hexadecimal, so no byte is filled and hexOf gives forty zeros.
    EXPECT_EQ(hexOf(*fn_cParseLiveLink("lklive://" + std::string(43, 'z'))), std::string(40, '0'));
}

TEST(SavedCommandLine, QuotesLinksAndFiles) {
    CAppSandbox sandbox;
    // A space in the name tests the quoting. The upper-case endings, including "a.b.TORRENT" with
    // two dots, must still be recognised by their final extension.
    const std::string media = sandbox.fn_sPath("work/my film.RMVB");
    const std::string torrent = sandbox.fn_sPath("work/a.b.TORRENT");
    const std::string bare = sandbox.fn_sPath("work/noext");
    const std::string unreadable = sandbox.fn_sPath("work/locked.rm");
    for (const std::string& path : {media, torrent, bare, unreadable})
        fn_vWriteTextFile(path, "x");
    // The file gets no permissions at all. A root user can still read it, so access() decides at
    // 145 whether that case can be checked.
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    const bool rootReadsAnything = access(unreadable.c_str(), R_OK) == 0;

    const std::string vod = vodLink("h/", HASH, "name=A");
    const std::string live = "lklive://" + std::string(HASH) + "/?name=News";
    struct Case {
        std::string sSaved;
        CommandLineTargetKind eKind;
        std::string sPath;
    };
    // A link or media path is accepted whether quoted or bare. These give Nothing: a file without
    // an extension, a missing file, a folder, a quoted path followed by another argument, a short
    // lkvod link, an empty line, and a lone quote.
    const Case cases[] = {
        {"\"" + vod + "\"", CommandLineTargetKind::Link, ""},
        {live, CommandLineTargetKind::Link, ""},
        {"\"" + media + "\"", CommandLineTargetKind::MediaFile, media},
        {media, CommandLineTargetKind::MediaFile, media},
        {torrent, CommandLineTargetKind::TorrentFile, torrent},
        {bare, CommandLineTargetKind::Nothing, ""},
        {sandbox.fn_sPath("work/missing.rm"), CommandLineTargetKind::Nothing, ""},
        {sandbox.fn_sPath("work"), CommandLineTargetKind::Nothing, ""},
        {"\"" + media + "\" /fullscreen", CommandLineTargetKind::Nothing, ""},
        {"lkvod://h/short?name=A", CommandLineTargetKind::Nothing, ""},
        {"", CommandLineTargetKind::Nothing, ""},
        {"\"", CommandLineTargetKind::Nothing, ""},
    };
    for (const Case& c : cases) {
        const CommandLineTarget target = fn_cParseSavedCommandLine(c.sSaved);
        EXPECT_EQ(target.eKind, c.eKind) << c.sSaved;
        EXPECT_EQ(target.sPath, c.sPath) << c.sSaved;
    }
    // A saved VOD link must give exactly the same request as parsing that link directly.
    EXPECT_EQ(fn_cParseSavedCommandLine(vod).cLink, *fn_cParseVodLink(vod));
    EXPECT_EQ(fn_cParseSavedCommandLine(live).cLink.sName, "News");
    if (!rootReadsAnything) {
        EXPECT_EQ(fn_cParseSavedCommandLine(unreadable).eKind, CommandLineTargetKind::Nothing);
    }
}
