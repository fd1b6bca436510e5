// larkspur-server under load on loopback, the release binary run as deployments run
// it (SQLite in a temporary data folder):
//  1. the portal with 200 keep-alive connections (wrk, 2 threads, 10 s each):
//     requests per second and p99 latency of "/ad/text_ad.txt" and of
//     "/program_list_4_client.php" listing 500 programs; goals 20 000 and 2 000 req/s;
//  2. the program server: 1 000 simulated clients (each from an address of its own)
//     contacting every 10 s for 60 s, each with a 10 KiB usage report: the server's
//     CPU seconds in that minute, contact p99, and whether every record was stored.
// Options: `--reference PATH` measures the portal of another larkspur-server binary
// (an earlier build) in the same run, before this one's, for a before/after ratio;
// `--portal-only` leaves out the program-server minute.
#include "CServerStore.h"
#include "ClientFrames.h"
#include "ProgTestSupport.h"
#include "ProgramPage.h"
#include "RawProgClient.h"
#include "ServerProcess.h"
#include "StoreLocation.h"
#include "TestCommand.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include "TorrentTestSupport.h"
#include "UsageRecords.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// Five hundred programs are published before the portal runs; both the program-list figure and the
// wait in measurePortal count against this number.
constexpr int PROGRAMS = 500;
// With 1000 clients contacting every 10 s for 60 s, each client makes 6 contacts, giving 6000
// contacts in all.
constexpr int CLIENTS = 1000;
constexpr int CONTACT_PERIOD_S = 10;
constexpr int SIMULATION_S = 60;
// The 1000 clients are shared out over 8 threads, with client i going to thread i % 8, so each
// thread runs 125 clients one contact after another.
constexpr int SIMULATOR_THREADS = 8;
// These are goals for wrk's requests per second. printFigures prints each rate divided by its
// goal: for example, 25 000 req/s on the ad text gives ratio 1.25.
constexpr double AD_GOAL = 20000;
constexpr double PAGE_GOAL = 2000;

using Clock = std::chrono::steady_clock;

// Returns the process's user plus system CPU time, in seconds, from /proc/PID/stat. Callers take
// the difference of two readings around a run.
double serverCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name in parentheses; utime and stime are 14 and 15.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    // Counting starts at 3 because the text after ") " begins with the third field. The loop stops
    // after field 15, or earlier if the stream ends, keeping whatever was summed so far.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14)
            ticks += std::stod(field);
    }
    // Ticks become seconds through the kernel's clock-tick rate: for example, 250 ticks at 100 per
    // second give 2.5 s.
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The first three fields of /proc/loadavg: the machine's load while a figure is taken.
std::string loadAverage() {
    std::istringstream fields(fn_sReadFile("/proc/loadavg"));
    std::string one, five, fifteen;
    fields >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// One whole contact; its time in milliseconds, or -1 when it failed.
double contact(uint16_t port, const char* source, const std::vector<ProgramChange>& changes,
               const std::string& report) {
    // The time covers connecting, sending and waiting for the close frame, so a slow accept counts
    // against the contact.
    const auto began = Clock::now();
    // The client connects from the given source address, which is how each simulated client gets
    // an address of its own.
    st::RawProgClient client(port, source);
    if (!client.connected())
        return -1;
    // All four frames go out in one send: the handshake, the local address with port 7000, the
    // offered program changes and the usage report.
    client.send(st::handshakeFrame() + st::localAddressFrame(source, 7000) +
                st::changesFrame(changes) + st::reportFrame(report));
    pt::ProgFrame frame;
    // Only a close frame within 30 s counts as success; any other frame type, a timeout or a read
    // failure yields -1.
    if (!client.readFrame(frame, 30000) || frame.type != PROG_MSG_CLOSE)
        return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

// Publishes PROGRAMS videos on demand (answering the server's torrent requests).
bool seedPrograms(uint16_t port, std::vector<st::TestTorrent>& torrents) {
    // The change list opens with a restart entry and then holds one added record per program.
    std::vector<ProgramChange> changes{{CHANGE_RESTART, {}}};
    for (int i = 0; i < PROGRAMS; ++i) {
        // Each program gets its own name and its own second argument, which gives 500 separate
        // torrents kept in the caller's vector.
        const std::string name = "节目 " + std::to_string(i);
        torrents.push_back(st::makeTestTorrent(name, 1000000 + i));
        changes.push_back(
            {CHANGE_ADDED, st::programRecord(name, torrents.back().aHash, PROGRAM_KIND_VOD)});
    }
    // Each contact asks for a part of the torrents; the rest at the next.
    for (int round = 0; round < 20; ++round) {
        st::RawProgClient client(port, "127.0.0.1");
        client.send(st::handshakeFrame() + st::localAddressFrame("127.0.0.1", 6999) +
                    st::changesFrame(round == 0 ? changes : std::vector<ProgramChange>{}) +
                    st::reportFrame(""));
        pt::ProgFrame frame;
        if (!client.readFrame(frame, 30000))
            return false;
        if (frame.type == PROG_MSG_CLOSE)
            return true;
        std::string replies;
        // The request payload is read as 20-byte hashes after a 4-byte prefix, and a trailing
        // piece shorter than 20 bytes is ignored. For example, a 44-byte payload yields hashes at
        // offsets 4 and 24.
        for (size_t at = 4; at + 20 <= frame.payload.size(); at += 20) {
            // Each requested hash is compared with every torrent in turn, and every match adds a
            // reply frame carrying that torrent's hash and bytes.
            for (const st::TestTorrent& torrent : torrents) {
                if (frame.payload.compare(
                        at, 20, reinterpret_cast<const char*>(torrent.aHash.data()), 20) == 0)
                    replies += st::torrentReplyFrame(torrent.aHash, torrent.sBytes);
            }
        }
        // The end frame follows the replies even when no hash matched, and the server must then
        // close the contact for the round to count.
        client.send(replies + st::torrentEndFrame());
        if (!client.readFrame(frame, 30000) || frame.type != PROG_MSG_CLOSE)
            return false;
    }
    // Twenty rounds in which the server never answered with an immediate close count as failure.
    return false;
}

// Holds the figures parsed from one wrk run. Any figure whose line is missing from wrk's output
// stays 0, and sErrors stays empty.
struct WrkResult {
    double dRequestsPerSecond = 0;
    double dRequests = 0;
    double dP99Ms = 0;
    // The server's CPU time per request: what a core of this machine can serve,
    // whatever else runs beside the benchmark.
    double dServerCpuUs = 0;
    std::string sErrors;
};

// Converts a wrk latency to milliseconds from its unit suffix: 850 us gives 0.85 and 1.2 s gives
// 1200, while ms or any other unit is taken as it is.
double millis(const std::string& value, const std::string& unit) {
    const double number = std::stod(value);
    if (unit == "us")
        return number / 1000;
    if (unit == "s")
        return number * 1000;
    return number;
}

WrkResult runWrk(pid_t server, const std::string& url) {
    // Server CPU is read just before and just after wrk, so the difference includes anything else
    // the server did during those 10 s.
    const double cpuBefore = serverCpuSeconds(server);
    // The 2>&1 redirection merges wrk's error messages into the text parsed below.
    const std::string output =
        fn_cRunShell("wrk -t2 -c200 -d10s --latency " + url + " 2>&1", 120).sOutput;
    const double cpu = serverCpuSeconds(server) - cpuBefore;
    WrkResult result;
    std::smatch requests;
    if (std::regex_search(output, requests, std::regex(R"(([0-9]+) requests in)")))
        result.dRequests = std::stod(requests[1]);
    // CPU per request is computed only when wrk reported a request count: for example, 3 s over
    // 300 000 requests gives 10 us.
    if (result.dRequests > 0)
        result.dServerCpuUs = cpu * 1e6 / result.dRequests;
    std::smatch match;
    if (std::regex_search(output, match, std::regex(R"(Requests/sec:\s+([0-9.]+))")))
        result.dRequestsPerSecond = std::stod(match[1]);
    // This reads the 99% line of the --latency distribution, capturing its unit separately for
    // millis.
    if (std::regex_search(output, match, std::regex(R"(99%\s+([0-9.]+)(us|ms|s))")))
        result.dP99Ms = millis(match[1], match[2]);
    // Only the first socket-error or non-2xx line is kept, verbatim.
    if (std::regex_search(output, match, std::regex(R"(Socket errors:[^\n]*|Non-2xx[^\n]*)")))
        result.sErrors = match[0];
    return result;
}

// A report of about 10 KiB as a client builds it; `records` receives its record count.
std::string tenKibReport(int& records) {
    // One timestamp serves every record, so all records in the report carry the same time.
    const UsageTime time = fn_tLocalUsageTime();
    uint8_t hash[20] = {0x5a};
    std::string report;
    records = 0;
    // Records are appended until the report reaches 10 040 bytes (10 KiB less 200), so it ends at
    // that size or past it by at most one record.
    while (report.size() < 10 * 1024 - 200) {
        // The four record kinds rotate in the order want-to-play, buffer, pause, stop, and records
        // counts every one appended.
        switch (records % 4) {
        case 0:
            report += fn_sVodWantToPlayRecord(time, hash, 0, 0);
            break;
        case 1:
            report += fn_sVodBufferRecord(time);
            break;
        case 2:
            report += fn_sVodPauseRecord(time, 65000, 600000);
            break;
        default:
            report += fn_sVodStopRecord(time);
            break;
        }
        ++records;
    }
    return report;
}

// Keeps the ad-text and program-list figures of one server, so that a reference run can be
// compared afterwards.
struct PortalFigures {
    WrkResult cAd;
    WrkResult cList;
};

// The per-core rate is 1e6 divided by the CPU microseconds per request: 10 us gives 100 000 req/s.
// Any error line from wrk is appended at the end.
void printFigures(const char* label, const PortalFigures& figures) {
    const WrkResult& ad = figures.cAd;
    const WrkResult& list = figures.cList;
    std::printf("%s portal /ad/text_ad.txt, 200 keep-alive connections: %.0f req/s (goal %.0f, "
                "ratio %.2f), p99 %.2f ms; server CPU %.1f us a request (%.0f req/s a core) %s\n",
                label, ad.dRequestsPerSecond, AD_GOAL, ad.dRequestsPerSecond / AD_GOAL, ad.dP99Ms,
                ad.dServerCpuUs, 1e6 / ad.dServerCpuUs, ad.sErrors.c_str());
    std::printf("%s portal /program_list_4_client.php (500 programs), 200 keep-alive "
                "connections: %.0f req/s (goal %.0f, ratio %.2f), p99 %.2f ms; server CPU %.1f us "
                "a request (%.0f req/s a core) %s\n",
                label, list.dRequestsPerSecond, PAGE_GOAL, list.dRequestsPerSecond / PAGE_GOAL,
                list.dP99Ms, list.dServerCpuUs, 1e6 / list.dServerCpuUs, list.sErrors.c_str());
}

// Publishes the programs, waits until the page lists them, then runs wrk on both pages.
bool measurePortal(st::ServerProcess& server, std::vector<st::TestTorrent>& torrents,
                   PortalFigures& figures) {
    // Seeding must succeed before anything is measured, because the list page is meant to show all
    // 500 programs.
    if (!seedPrograms(server.progPort(), torrents)) {
        std::printf("the 500 programs could not be published\n");
        return false;
    }
    httplib::Client web("127.0.0.1", server.httpPort());
    ProgramPage page;
    size_t listed = 0;
    // Polls every 100 ms, up to 100 times (about 10 s), until the list shows at least 500
    // programs. If that never happens, the benchmark still runs and the printed count shows the
    // shortfall.
    for (int wait = 0; wait < 100 && listed < PROGRAMS; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto answer = web.Get("/program_list_4_client.php");
        // The count restarts at every poll and sums only the video-on-demand categories, so a
        // failed fetch or parse reads as zero.
        listed = 0;
        if (answer && fn_bParseProgramPage(answer->body, page)) {
            for (const ProgramCategory& category : page.vVod)
                listed += category.vPrograms.size();
        }
    }
    // The page is fetched once more only to print the size of the page wrk will be loading.
    const auto answer = web.Get("/program_list_4_client.php");
    std::printf("program list page: %zu programs, %zu bytes\n", listed,
                answer ? answer->body.size() : size_t{0});
    const std::string base = "http://127.0.0.1:" + std::to_string(server.httpPort());
    // The load average is printed around the wrk runs as context for the throughput figures.
    std::printf("load average before the portal runs: %s\n", loadAverage().c_str());
    // The ad text is measured before the program list, one after the other, on the same server.
    figures.cAd = runWrk(server.pid(), base + "/ad/text_ad.txt");
    figures.cList = runWrk(server.pid(), base + "/program_list_4_client.php");
    std::printf("load average after the portal runs: %s\n", loadAverage().c_str());
    return true;
}

// Port 0 for both listeners lets the system pick free ports. Each server gets its own home folder
// in the temporary directory: "reference" for the reference and "home" for this build.
std::vector<std::string> serveArgs(const CTestTempDir& dir, const char* home) {
    return {"--home", dir.fn_sFile(home), "--http", "127.0.0.1:0", "--prog-port", "0"};
}
} // namespace

int main(int argc, char** argv) {
    std::string reference;
    bool portalOnly = false;
    // Any unknown argument, or --reference without a path, prints the usage and exits with 2.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--reference" && i + 1 < argc) {
            reference = argv[++i];
        } else if (arg == "--portal-only") {
            portalOnly = true;
        } else {
            std::printf("usage: bench_server [--reference LARKSPUR_SERVER] [--portal-only]\n");
            return 2;
        }
    }
    // wrk is checked before any server starts, so a missing tool fails at once with exit code 1.
    if (!fn_bProgramInstalled("wrk")) {
        std::printf("wrk is missing: install the package wrk (scripts/deps)\n");
        return 1;
    }
    CTestTempDir dir;
    std::string error;
    PortalFigures before;
    // The reference binary is started, measured and stopped before this build starts, so the two
    // never run side by side, and each is seeded into its own home.
    if (!reference.empty()) {
        st::ServerProcess earlier;
        // The reference gets the same arguments as this build, followed by "serve" at the end of
        // its command line.
        std::vector<std::string> command = {reference};
        for (const std::string& arg : serveArgs(dir, "reference"))
            command.push_back(arg);
        command.push_back("serve");
        std::vector<st::TestTorrent> torrents;
        if (!earlier.startCommand(command, dir.fn_sFile("reference.log"), error)) {
            std::printf("%s\n", error.c_str());
            return 1;
        }
        if (!measurePortal(earlier, torrents, before))
            return 1;
        printFigures("reference", before);
        earlier.stop();
    }
    st::ServerProcess server;
    if (!server.start(serveArgs(dir, "home"), dir.fn_sFile("server.log"), error)) {
        std::printf("%s\n", error.c_str());
        return 1;
    }
    std::vector<st::TestTorrent> torrents;
    PortalFigures now;
    if (!measurePortal(server, torrents, now))
        return 1;
    printFigures("this build", now);
    // The ratio divides this build's requests per second by the reference's, for each page.
    if (!reference.empty())
        std::printf("this build / reference: ad text %.2f, program list %.2f\n",
                    now.cAd.dRequestsPerSecond / before.cAd.dRequestsPerSecond,
                    now.cList.dRequestsPerSecond / before.cList.dRequestsPerSecond);
    // With --portal-only, the exit code depends only on the server stopping with status 0.
    if (portalOnly)
        return server.stop() == 0 ? 0 : 1;

    // Contacts: client i contacts at i * period / CLIENTS and then every period.
    int recordsPerReport = 0;
    const std::string report = tenKibReport(recordsPerReport);
    // Every simulated contact offers the same restart and one added record for the first seeded
    // program, reusing torrents[0] from this build's seeding.
    const std::vector<ProgramChange> offered = {
        {CHANGE_RESTART, {}},
        {CHANGE_ADDED, st::programRecord("节目 0", torrents[0].aHash, PROGRAM_KIND_VOD)}};
    // 60 / 10 gives 6 rounds.
    const int rounds = SIMULATION_S / CONTACT_PERIOD_S;
    // Failures are counted atomically across threads, while each thread records its times in its
    // own vector, so the times need no lock.
    std::atomic<int> failed{0};
    std::vector<std::vector<double>> times(SIMULATOR_THREADS);
    // The CPU baseline and start time are taken just before the threads start, so the figures
    // cover only the simulated minute.
    const double cpuBefore = serverCpuSeconds(server.pid());
    const auto start = Clock::now();
    std::vector<std::thread> simulators;
    for (int t = 0; t < SIMULATOR_THREADS; ++t) {
        // Thread t serves clients t, t+8, t+16 and so on. Each contact waits for its due time and
        // then runs to completion before the thread moves to its next client, so a slow contact
        // delays that thread's later clients.
        simulators.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round) {
                for (int i = t; i < CLIENTS; i += SIMULATOR_THREADS) {
                    // The due time is round * 10 s plus i * 10 ms, which spreads the clients
                    // evenly over each period: client 999 in round 5 is due at 59 990 ms.
                    const auto due =
                        start + std::chrono::milliseconds(round * CONTACT_PERIOD_S * 1000 +
                                                          i * CONTACT_PERIOD_S * 1000 / CLIENTS);
                    std::this_thread::sleep_until(due);
                    const std::string source =
                        "127.0." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250);
                    const double ms = contact(server.progPort(), source.c_str(), offered, report);
                    if (ms < 0)
                        ++failed;
                    else
                        times[t].push_back(ms);
                }
            }
        });
    }
    for (std::thread& simulator : simulators)
        simulator.join();
    // Elapsed time runs until the last contact returns, which can exceed 60 s; the CPU-per-minute
    // figure is scaled by it.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = serverCpuSeconds(server.pid()) - cpuBefore;
    std::vector<double> all;
    for (const auto& part : times)
        all.insert(all.end(), part.begin(), part.end());
    // The p99 is the sorted time at index size * 99 / 100, for example index 5940 of 6000 times.
    // With no successful contacts it is 0.
    std::sort(all.begin(), all.end());
    const double p99 = all.empty() ? 0 : all[all.size() * 99 / 100];

    // The storage thread may still be writing: wait until the count stops growing.
    const int64_t expected = int64_t{CLIENTS} * rounds * recordsPerReport;
    // The store is opened on this build's home folder. If it cannot be opened, the loop is skipped
    // and stored stays -1.
    auto store = fn_pOpenServerStore("", dir.fn_sFile("home"));
    int64_t stored = -1;
    // Polls up to 600 times, 100 ms apart (about 60 s). It stops once two successive counts are
    // equal and reach the expected total, or on a count error.
    for (int wait = 0; wait < 600 && store; ++wait) {
        int64_t count = 0;
        if (store->fn_eCountUsageRecords(count) != DbResult::OK)
            break;
        if (count == stored && count >= expected)
            break;
        stored = count;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // CPU per minute scales the measured CPU to 60 s: 3 s over 61 s elapsed gives about 2.95 s.
    std::printf("program server: %d clients x %d contacts with %zu-byte reports in %.1f s: "
                "server CPU %.2f s (%.1f s per minute), contact p99 %.2f ms, %d contacts failed; "
                "usage records stored %lld of %lld%s\n",
                CLIENTS, rounds, report.size(), elapsed, cpu, cpu * 60 / elapsed, p99,
                failed.load(), static_cast<long long>(stored), static_cast<long long>(expected),
                stored == expected ? " (none lost)" : " (LOST)");
    const int stopped = server.stop();
    // Success needs a clean stop, exactly the expected number of records and no failed contact, so
    // storing more records than expected also fails.
    return stopped == 0 && stored == expected && failed == 0 ? 0 : 1;
}
