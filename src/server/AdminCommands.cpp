/*
 * Runs the administrator's command-line actions on the server database. Each command first checks
 * its arguments, reporting bad ones through a status line and EXIT_BAD_INPUT before any store is
 * opened. It then opens a store with fn_pOpenCommandStore and returns EXIT_FAILED if the store
 * cannot be opened or a store call does not return OK. list and records print tab-separated lines
 * on standard output; categorize and ad each write one value and confirm it with a status line.
 */
#include "AdminCommands.h"

#include "CServerStore.h"
#include "InfoHash.h"
#include "ServerLimits.h"
#include "ServerLog.h"
#include "ServerSettings.h"
#include "ServerText.h"

#include <cstdio>
#include <ctime>

namespace {
ServerExit badInput(const std::string& message) {
    // The message is passed as the argument of "%s", so a percent sign in user-supplied text is
    // printed rather than read as a format directive.
    fn_vServerStatus("%s", message.c_str());
    return EXIT_BAD_INPUT;
}
} // namespace

ServerExit fn_eRunList(const ServerOptions& options) {
    if (!options.vArgs.empty())
        return badInput("list takes no arguments ('" + options.vArgs.front() + "' given)");
    const auto store = fn_pOpenCommandStore(options);
    std::vector<ProgramListing> programs;
    // The store receives a cutoff of now minus CLIENT_PRESENT_SECONDS, computed the same way as in
    // CPortal::fn_vRefresh.
    const int64_t presentSince = static_cast<int64_t>(std::time(nullptr)) - CLIENT_PRESENT_SECONDS;
    if (!store || store->fn_eListPrograms(presentSince, programs) != DbResult::OK)
        return EXIT_FAILED;
    for (const ProgramListing& program : programs) {
        const CatalogEntry& entry = program.cEntry;
        // Columns: id as hex, vod or live, category, name, client count, and "torrent" or "-" for
        // whether a torrent is held.
        std::printf("%s\t%s\t%s\t%s\t%lld\t%s\n", fn_sHashToHex(entry.aId.data()).c_str(),
                    entry.nKind == PROGRAM_KIND_VOD ? "vod" : "live", entry.sCategory.c_str(),
                    entry.sName.c_str(), static_cast<long long>(entry.nClients),
                    program.bTorrentHeld ? "torrent" : "-");
    }
    return EXIT_DONE;
}

ServerExit fn_eRunRecords(const ServerOptions& options) {
    if (!options.vArgs.empty())
        return badInput("records takes no arguments ('" + options.vArgs.front() + "' given)");
    const auto store = fn_pOpenCommandStore(options);
    if (!store)
        return EXIT_FAILED;
    // Read in batches, so that a large table is never held whole.
    constexpr size_t BATCH = 1000;
    // Each batch asks for the records after the last sequence number printed, starting from 0.
    int64_t after = 0;
    for (;;) {
        std::vector<StoredUsageRecord> records;
        if (store->fn_eReadUsageRecords(after, BATCH, records) != DbResult::OK)
            return EXIT_FAILED;
        for (const StoredUsageRecord& stored : records) {
            const UsageRecord& record = stored.cRecord;
            // Control characters (tabs and line ends among them) become blanks: one
            // record, one line.
            std::printf("%lld\t%s:%u\t%s\t%s\t%s\n", static_cast<long long>(stored.nSeq),
                        stored.cClient.sAddress.c_str(), unsigned{stored.cClient.usPort},
                        fn_sCleanText(record.sKind, USAGE_KIND_MAX).c_str(),
                        fn_sCleanText(record.sTime, USAGE_TIME_MAX).c_str(),
                        fn_sCleanText(record.sFields, USAGE_FIELDS_MAX).c_str());
            after = stored.nSeq;
        }
        // A short batch ends the listing: 2500 records are read as 1000, 1000 and 500, while
        // exactly 2000 need a third, empty read.
        if (records.size() < BATCH)
            return EXIT_DONE;
    }
}

ServerExit fn_eRunCategorize(const ServerOptions& options) {
    if (options.vArgs.size() != 2)
        return badInput("categorize wants HASH NAME");
    ProgramId id{};
    if (!fn_bHexToHash(options.vArgs[0], id.data()))
        return badInput("categorize: '" + options.vArgs[0] + "' is not 40 hexadecimal digits");
    const std::string& category = options.vArgs[1];
    if (!fn_bIsCategoryName(category))
        return badInput("categorize: '" + category +
                        "' cannot name a category (1 to 100 bytes of UTF-8 without < > \" &)");
    const auto store = fn_pOpenCommandStore(options);
    if (!store || store->fn_eSetCategory(id, category) != DbResult::OK)
        return EXIT_FAILED;
    fn_vServerStatus("%s is in category %s", fn_sHashToHex(id.data()).c_str(), category.c_str());
    return EXIT_DONE;
}

ServerExit fn_eRunAd(const ServerOptions& options) {
    if (options.vArgs.size() != 1)
        return badInput("ad wants one TEXT");
    const std::string& text = options.vArgs[0];
    // The size is tested first; then the text must come back from fn_sCleanText unchanged, so any
    // character the cleaning would alter, such as a control character, makes it bad input.
    if (text.size() > SETTING_TEXT_MAX || fn_sCleanText(text, SETTING_TEXT_MAX) != text)
        return badInput("ad: the text must be UTF-8 without control characters, at most " +
                        std::to_string(SETTING_TEXT_MAX) + " bytes");
    const auto store = fn_pOpenCommandStore(options);
    if (!store || store->fn_eSetSetting(SETTING_TEXT_AD, text) != DbResult::OK)
        return EXIT_FAILED;
    fn_vServerStatus("text advertisement set");
    return EXIT_DONE;
}
