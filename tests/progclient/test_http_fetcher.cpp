// The HTTP fetcher against the scripted web server on loopback.
#include "CHttpDownloader.h"
#include "CHttpGetConnection.h"
#include "NetTestSupport.h"
#include "ProgTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {
// What the callbacks were told, per key.
class Calls {
public:
    // Each call appends its (user value, key) pair under the lock, because the downloader's
    // threads run callbacks while the test thread reads the list.
    HttpDownloadCallback callback() {
        return [this](uintptr_t userValue, const std::string& key) {
            std::lock_guard<std::mutex> guard(m_mx);
            m_calls.emplace_back(userValue, key);
        };
    }
    // Counts calls whose key matches exactly.
    size_t count(const std::string& key) {
        std::lock_guard<std::mutex> guard(m_mx);
        size_t n = 0;
        for (const auto& call : m_calls)
            n += call.second == key;
        return n;
    }
    // Returns a copy taken under the lock, so the caller can iterate without holding it.
    std::vector<std::pair<uintptr_t, std::string>> all() {
        std::lock_guard<std::mutex> guard(m_mx);
        return m_calls;
    }

private:
    std::mutex m_mx;
    std::vector<std::pair<uintptr_t, std::string>> m_calls;
};

// The temporary folder holds both the served www root and the downloader's data folder. The web
// server is started before the downloader is created.
class HttpFetcher : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.fn_sPath().empty());
        std::filesystem::create_directories(www());
        std::string error;
        ASSERT_TRUE(m_server.start(www(), error)) << error;
        m_downloader.fn_vCreate(m_dir.fn_sFile("data"));
    }
    std::string www() const { return m_dir.fn_sFile("www"); }
    std::string temp(const std::string& name) const { return m_downloader.fn_sTempFolder() + name; }
    std::string text(const std::string& key) {
        std::string content;
        EXPECT_EQ(m_downloader.GetDownloadedText(key, content), 0);
        return content;
    }

    // The downloader goes first: its threads call back into m_calls.
    CTestTempDir m_dir;
    pt::WebTestServer m_server;
    Calls m_calls;
    CHttpDownloader m_downloader;
};
} // namespace

// Return codes seen here are 0 for success, 1 for a key already present or unknown, and 2 for a
// rejected registration. File names are the key plus a counter: a_0, b_1, then c_2. The duplicate
// and the four rejected calls between them did not advance the counter.
TEST_F(HttpFetcher, RegistrationNamesFilesAndRefusesWhatItCannotServe) {
    const std::string url = m_server.url("/a.txt");
    EXPECT_EQ(m_downloader.fn_sTempFolder(), m_dir.fn_sFile("data") + "/http_download_tmp/");
    ASSERT_EQ(m_downloader.AddDownload("a", url, 0, HTTP_DOWNLOAD_FILE, 1, nullptr), 0);
    ASSERT_EQ(m_downloader.AddDownload("b", url, 0, HTTP_DOWNLOAD_FILE, 2, nullptr), 0);
    for (const char* name : {"a_0", "a_0.tmp", "b_1", "b_1.tmp"})
        EXPECT_TRUE(fn_bFileExists(temp(name))) << name;

    // A registered key changes nothing, not even the file counter.
    EXPECT_EQ(m_downloader.AddDownload("a", url, 5, HTTP_DOWNLOAD_MEMORY, 3, nullptr), 1);
    std::string content = "kept";
    EXPECT_EQ(m_downloader.GetDownloadedText("a", content), 1);
    EXPECT_EQ(content, "kept");

    // Bad URLs, bad modes and keys that would leave the folder leave nothing behind.
    EXPECT_EQ(m_downloader.AddDownload("bad", "ftp://h/x", 0, HTTP_DOWNLOAD_MEMORY, 0, nullptr), 2);
    EXPECT_EQ(m_downloader.AddDownload("bad", url, 0, 7, 0, nullptr), 2);
    EXPECT_EQ(m_downloader.AddDownload("../escape", url, 0, HTTP_DOWNLOAD_FILE, 0, nullptr), 2);
    EXPECT_EQ(m_downloader.AddDownload("sub/x", url, 0, HTTP_DOWNLOAD_FILE, 0, nullptr), 2);
    EXPECT_EQ(m_downloader.RemoveDownload("bad"), 1);
    EXPECT_EQ(m_downloader.RemoveDownload("../escape"), 1);
    EXPECT_FALSE(fn_bFileExists(m_dir.fn_sFile("data/escape_2")));

    ASSERT_EQ(m_downloader.AddDownload("c", url, 0, HTTP_DOWNLOAD_FILE, 0, nullptr), 0);
    EXPECT_TRUE(fn_bFileExists(temp("c_2")));

    // Memory mode: empty text before the first success; no file to copy.
    ASSERT_EQ(m_downloader.AddDownload("m", url, 0, HTTP_DOWNLOAD_MEMORY, 0, nullptr), 0);
    content = "stale";
    EXPECT_EQ(m_downloader.GetDownloadedText("m", content), 0);
    EXPECT_EQ(content, "");
    // A memory resource and an unknown key both refuse copying with 1.
    EXPECT_EQ(m_downloader.CopyDownloadedFile("m", m_dir.fn_sFile("copy")), 1);
    EXPECT_EQ(m_downloader.CopyDownloadedFile("unknown", m_dir.fn_sFile("copy")), 1);
    EXPECT_EQ(m_downloader.GetDownloadedText("unknown", content), 1);

    EXPECT_EQ(m_downloader.RemoveDownload("a"), 0);
    EXPECT_FALSE(fn_bFileExists(temp("a_0")));
    EXPECT_FALSE(fn_bFileExists(temp("a_0.tmp")));
    // Removing the same key a second time reports 1.
    EXPECT_EQ(m_downloader.RemoveDownload("a"), 1);
}

// A downloader never given a data folder refuses to start and rejects every registration. One
// created with an empty folder has no temp folder, so it rejects file resources but still accepts
// memory ones.
TEST_F(HttpFetcher, WithoutADataFolderNothingStarts) {
    CHttpDownloader uncreated;
    EXPECT_FALSE(uncreated.fn_bStart());
    EXPECT_EQ(uncreated.AddDownload("k", m_server.url("/x"), 0, HTTP_DOWNLOAD_MEMORY, 0, nullptr),
              2);
    CHttpDownloader noFolder;
    noFolder.fn_vCreate("");
    EXPECT_EQ(noFolder.fn_sTempFolder(), "");
    EXPECT_FALSE(noFolder.fn_bStart());
    EXPECT_EQ(noFolder.AddDownload("k", m_server.url("/x"), 0, HTTP_DOWNLOAD_FILE, 0, nullptr), 2);
    EXPECT_EQ(noFolder.AddDownload("k", m_server.url("/x"), 0, HTTP_DOWNLOAD_MEMORY, 0, nullptr),
              0);
}

// With the clock installed, the ad's 3600 s interval passes only through advanceMillis. At 1800 s
// the ad is still not fetched again, even though two more ticks show that fetch rounds went on. A
// further 1801 s (3601 s in total) brings exactly one more request and the new text.
TEST_F(HttpFetcher, AMemoryResourceIsFetchedAgainOnlyAfterItsInterval) {
    pt::ScopedClock clock;
    fn_vWriteFile(www() + "/ad.txt", "text advertisement");
    fn_vWriteFile(www() + "/tick.txt", "tick");
    ASSERT_EQ(m_downloader.AddDownload("Text AD", m_server.url("/ad.txt"), 3600,
                                       HTTP_DOWNLOAD_MEMORY, 42, m_calls.callback()),
              0);
    // Fetched about once a second: shows that fetch rounds go on meanwhile.
    ASSERT_EQ(m_downloader.AddDownload("tick", m_server.url("/tick.txt"), 0, HTTP_DOWNLOAD_MEMORY,
                                       0, m_calls.callback()),
              0);
    ASSERT_TRUE(m_downloader.fn_bStart());
    ASSERT_TRUE(fn_bWaitFor([&] { return m_calls.count("Text AD") == 1; }, 20000));
    EXPECT_EQ(text("Text AD"), "text advertisement");
    // Each callback carries the user value of its own registration: 42 for the ad and 0 for tick.
    for (const auto& [userValue, key] : m_calls.all())
        EXPECT_EQ(userValue, key == "Text AD" ? 42u : 0u);

    clock.advanceMillis(1800 * 1000);
    size_t ticks = m_calls.count("tick");
    ASSERT_TRUE(fn_bWaitFor([&] { return m_calls.count("tick") >= ticks + 2; }, 20000));
    EXPECT_EQ(m_server.requestCount("/ad.txt"), 1u);
    EXPECT_EQ(m_calls.count("Text AD"), 1u);

    fn_vWriteFile(www() + "/ad.txt", "a newer text");
    clock.advanceMillis(1801 * 1000);
    ASSERT_TRUE(fn_bWaitFor([&] { return m_calls.count("Text AD") == 2; }, 20000));
    EXPECT_EQ(text("Text AD"), "a newer text");
    EXPECT_EQ(m_server.requestCount("/ad.txt"), 2u);
}

// The body is 300000 bytes covering all 256 byte values. The copy target already holds other text,
// so equality shows that the copy replaces its content.
TEST_F(HttpFetcher, AFileResourceReplacesItsResultAndCanBeCopied) {
    std::string bytes;
    for (int i = 0; i < 300000; ++i)
        bytes += static_cast<char>(i * 7 % 256);
    fn_vWriteFile(www() + "/blob.bin", bytes);
    ASSERT_EQ(m_downloader.AddDownload("blob", m_server.url("/blob.bin"), 3600, HTTP_DOWNLOAD_FILE,
                                       0, m_calls.callback()),
              0);
    ASSERT_TRUE(m_downloader.fn_bStart());
    ASSERT_TRUE(fn_bWaitFor([&] { return m_calls.count("blob") == 1; }, 20000));
    EXPECT_EQ(fn_sReadFile(temp("blob_0")), bytes);
    const std::string copy = m_dir.fn_sFile("copy.bin");
    fn_vWriteFile(copy, "an older file that is longer than nothing");
    ASSERT_EQ(m_downloader.CopyDownloadedFile("blob", copy), 0);
    EXPECT_EQ(fn_sReadFile(copy), bytes);
}

// The body must arrive exactly, with none of the head's bytes, whichever way the end of the head
// is divided between reads.
TEST_F(HttpFetcher, ABlankLineSplitBetweenReadsYieldsTheExactBody) {
    fn_vWriteFile(www() + "/body.txt", "first line\nsecond line\n");
    ASSERT_EQ(m_downloader.AddDownload("split", m_server.url("/split/body.txt"), 3600,
                                       HTTP_DOWNLOAD_MEMORY, 0, m_calls.callback()),
              0);
    ASSERT_TRUE(m_downloader.fn_bStart());
    ASSERT_TRUE(fn_bWaitFor([&] { return m_calls.count("split") == 1; }, 20000));
    EXPECT_EQ(text("split"), "first line\nsecond line\n");
}

// Each failing path must be requested at least twice despite its 3600 s interval, which shows a
// failure is retried. None of them may call back, and each keeps empty text. The limit-sized
// resource succeeding in the same run shows the downloader kept working.
TEST_F(HttpFetcher, FailedFetchesMakeNoCallbackAndAreTriedAgain) {
    // Exactly the limit is still a resource; one byte more is not.
    fn_vWriteFile(www() + "/limit.bin", std::string(HTTP_MEMORY_RESOURCE_MAX, 'x'));
    fn_vWriteFile(www() + "/over.bin", std::string(HTTP_MEMORY_RESOURCE_MAX + 1, 'x'));
    const std::vector<std::string> failing = {"/status/404", "/status/500", "/nohead", "/garbage",
                                              "/over.bin"};
    for (const std::string& path : failing)
        ASSERT_EQ(m_downloader.AddDownload(path, m_server.url(path), 3600, HTTP_DOWNLOAD_MEMORY, 0,
                                           m_calls.callback()),
                  0);
    ASSERT_EQ(m_downloader.AddDownload("limit", m_server.url("/limit.bin"), 3600,
                                       HTTP_DOWNLOAD_MEMORY, 0, m_calls.callback()),
              0);
    ASSERT_TRUE(m_downloader.fn_bStart());
    for (const std::string& path : failing)
        ASSERT_TRUE(fn_bWaitFor([&] { return m_server.requestCount(path) >= 2; }, 20000)) << path;
    ASSERT_TRUE(fn_bWaitFor([&] { return m_calls.count("limit") == 1; }, 20000));
    EXPECT_EQ(text("limit").size(), HTTP_MEMORY_RESOURCE_MAX);
    for (const std::string& path : failing) {
        EXPECT_EQ(m_calls.count(path), 0u) << path;
        EXPECT_EQ(text(path), "") << path;
    }
}

// The /hold/ request stays unanswered. Advancing the installed clock past HTTP_EXCHANGE_LIMIT_MS
// makes the downloader abandon it and ask again. After release(), an answer arrives and the
// callback fires exactly once.
TEST_F(HttpFetcher, AnExchangeWithoutAnAnswerEndsAfterItsTimeLimit) {
    pt::ScopedClock clock;
    fn_vWriteFile(www() + "/late.txt", "late");
    ASSERT_EQ(m_downloader.AddDownload("late", m_server.url("/hold/late.txt"), 3600,
                                       HTTP_DOWNLOAD_MEMORY, 0, m_calls.callback()),
              0);
    ASSERT_TRUE(m_downloader.fn_bStart());
    ASSERT_TRUE(fn_bWaitFor([&] { return m_server.requestCount("/hold/") == 1; }));
    // The unanswered fetch is given up; the resource is due again at once.
    clock.advanceMillis(HTTP_EXCHANGE_LIMIT_MS + 1000);
    ASSERT_TRUE(fn_bWaitFor([&] { return m_server.requestCount("/hold/") == 2; }));
    m_server.release();
    ASSERT_TRUE(fn_bWaitFor([&] { return m_calls.count("late") == 1; }));
    EXPECT_EQ(text("late"), "late");
}

// The callback reads its own text and then removes its own key from the downloader's thread.
// Removal returns 0, and afterwards the key is unknown.
TEST_F(HttpFetcher, ACallbackMayRemoveItsOwnResource) {
    fn_vWriteFile(www() + "/report", "ok");
    std::atomic<int> removed{-1};
    ASSERT_EQ(
        m_downloader.AddDownload("report 1", m_server.url("/report"), 0, HTTP_DOWNLOAD_MEMORY, 0,
                                 [&](uintptr_t, const std::string& key) {
                                     std::string content;
                                     EXPECT_EQ(m_downloader.GetDownloadedText(key, content), 0);
                                     EXPECT_EQ(content, "ok");
                                     removed = m_downloader.RemoveDownload(key);
                                 }),
        0);
    ASSERT_TRUE(m_downloader.fn_bStart());
    // removed stays -1 until the callback has run.
    ASSERT_TRUE(fn_bWaitFor([&] { return removed != -1; }));
    EXPECT_EQ(removed, 0);
    std::string content;
    EXPECT_EQ(m_downloader.GetDownloadedText("report 1", content), 1);
}
