/*
 * Fills a CTorrentInfo from a torrent. A file is read whole into the kept read buffer, then
 * decoded from bencode, and the tree is checked and copied into the members. fn_bReadTree reads
 * the header fields and trackers first and picks the code page for names. It then checks the piece
 * length and piece hashes, reads either the single "length" or the "files" list, and finally
 * matches the piece count to the total length and validates the paths. Every refusal goes through
 * fn_bFail, which clears m_bValid and reports a reason; m_bWarning gathers problems that do not
 * stop the load. Each entry point resets first, so nothing of an earlier torrent survives, though
 * a failed load can leave fields partly filled while m_bValid stays false.
 */
#include "CTorrentInfo.h"

#include "BencodeDecoder.h"
#include "CBencodeNode.h"
#include "CodePageText.h"
#include "Diagnostics.h"
#include "ErrorOut.h"
#include "WholeFile.h"

#include <limits>
#include <random>

namespace {
using Node = CBencodeNode;

bool isString(const Node* node) {
    return Node::fn_bIsType(node, Node::STRING);
}
bool isInteger(const Node* node) {
    return Node::fn_bIsType(node, Node::INTEGER);
}
bool isList(const Node* node) {
    return Node::fn_bIsType(node, Node::LIST);
}
bool isDictionary(const Node* node) {
    return Node::fn_bIsType(node, Node::DICTIONARY);
}

// Reads an optional digest of exactly N bytes; false when present but unusable.
template <size_t N>
bool readDigest(const Node* dictionary, const char* key, std::array<uint8_t, N>& out,
                bool& present) {
    const Node* value = dictionary->fn_pFind(key);
    // An absent key leaves `out` and `present` untouched and counts as success; a non-string, or a
    // string of another length, fails. For "ed2k" N is 16, so a 15-byte value fails the read.
    if (!value)
        return true;
    if (!isString(value) || value->fn_rGetBytes().size() != N)
        return false;
    std::copy_n(value->fn_rGetBytes().begin(), N, out.begin());
    present = true;
    return true;
}

bool readDigests(const Node* dictionary, CTorrentDigests& digests) {
    // The && chain stops at the first failure, so a bad "sha1" leaves "ed2k" and "tiger" unread;
    // the caller then refuses the whole torrent.
    return readDigest(dictionary, "sha1", digests.aSha1, digests.bSha1) &&
           readDigest(dictionary, "ed2k", digests.aEd2k, digests.bEd2k) &&
           readDigest(dictionary, "tiger", digests.aTiger, digests.bTiger);
}

// Whether the name or any path element of "info" is not valid UTF-8.
bool hasInvalidUtf8(const Node* info) {
    // Used only when the torrent names no code page: one bad sequence in the name or in any path
    // element of any file makes every text be read as GBK.
    if (!fn_bIsValidUtf8(info->fn_sGetKeyText("name")))
        return true;
    const Node* files = info->fn_pFind("files");
    // A missing or non-list "files" gives a loop bound of 0, as does a missing "path" in an entry,
    // so for a single-file torrent only the name is checked.
    for (int64_t i = 0; i < (isList(files) ? files->fn_nGetCount() : 0); ++i) {
        const Node* entry = files->fn_pGetChild(i);
        const Node* path = isDictionary(entry) ? entry->fn_pFind("path") : nullptr;
        for (int64_t k = 0; k < (isList(path) ? path->fn_nGetCount() : 0); ++k) {
            if (!fn_bIsValidUtf8(path->fn_pGetChild(k)->fn_sGetString()))
                return true;
        }
    }
    return false;
}

std::string unnamedTorrentName() {
    // There is one generator per thread, seeded once, so concurrent loads share no state. The
    // suffix runs from 0 to 999999, e.g. Unnamed_Torrent_4821, and two torrents can get the same
    // name.
    static thread_local std::mt19937 random{std::random_device{}()};
    return "Unnamed_Torrent_" + std::to_string(random() % 1000000);
}
} // namespace

// Marks the object invalid and returns fn_bSetError's result, which every refusing path passes on
// as the load's result.
bool CTorrentInfo::fn_bFail(std::string* error, const char* reason) {
    m_bValid = false;
    return fn_bSetError(error, reason);
}

// Puts every member back to its default except m_cReadBuffer, whose storage the next file load
// reuses.
void CTorrentInfo::fn_vReset() {
    m_bValid = false;
    m_bWarning = false;
    m_aInfoHash.fill(0);
    m_cDigests = CTorrentDigests();
    m_nTotalLength = 0;
    m_nPieceLength = 0;
    m_nPieceCount = 0;
    m_sPieceHashes.clear();
    m_sName.clear();
    m_vFiles.clear();
    m_sPrimaryTracker.clear();
    m_bHasAnnounce = false;
    m_cAnnounce = CTrackerEntry();
    m_vTrackers.clear();
    m_nCodePage = 0;
    m_sComment.clear();
    m_nCreationDate = 0;
    m_sCreatedBy.clear();
}

bool CTorrentInfo::fn_bLoadTorrentFile(const std::string& path, std::string* error) {
    // The buffer is emptied and then refilled through the callback. fn_eReadWholeFile calls it
    // with the byte count it needs; the callback records the count, reserves that much, and
    // returns the buffer's end as the write target, or null when either step fails. The limit
    // passed is one below MAX_FILE_SIZE.
    fn_vReset();
    m_cReadBuffer.fn_vClear();
    size_t size = 0;
    const FileReadResult read =
        fn_eReadWholeFile(path, MAX_FILE_SIZE - 1, [this, &size](size_t n) -> uint8_t* {
            size = n;
            uint8_t* end = nullptr;
            return m_cReadBuffer.fn_bReserve(n) && m_cReadBuffer.fn_bGetEndPtr(end) ? end : nullptr;
        });
    // Every outcome but FILE_READ_OK refuses the load. A missing file and an unopened file share
    // one reason, and both also go to the engine diagnostics.
    switch (read) {
    case FILE_READ_OK:
        break;
    case FILE_READ_MISSING:
    case FILE_READ_UNOPENED:
        fn_vPrintDiag(DIAG_ENGINE, "种子文件路径错误，无法加载!\n");
        return fn_bFail(error, "cannot open the torrent file");
    case FILE_READ_TOO_LARGE:
        return fn_bFail(error, "the torrent file is 20 MiB or larger");
    case FILE_READ_FAILED:
        return fn_bFail(error, "cannot read the torrent file");
    }
    // The callback only reserved space, so the length is set to the recorded size here; the parser
    // then sees exactly the file's bytes.
    m_cReadBuffer.fn_bSetLength(size);
    return fn_bParseTorrent(m_cReadBuffer, error);
}

bool CTorrentInfo::fn_bParseTorrent(const CByteBuffer& buffer, std::string* error) {
    fn_vReset();
    // A null root means the bytes did not decode. The tree is owned here and freed when the call
    // returns, after fn_bReadTree has copied what it keeps.
    std::unique_ptr<CBencodeNode> root = fn_pDecodeBencode(buffer);
    if (!root)
        return fn_bFail(error, "the torrent is not bencoded");
    return fn_bReadTree(root.get(), error);
}

void CTorrentInfo::fn_vReadHeader(const CBencodeNode* root) {
    // An integer "codepage" wins over an "encoding" text, and its value is cut to 32 bits. With
    // neither present the code page stays 0, which fn_bReadTree treats as unnamed.
    const Node* codePage = root->fn_pFind("codepage");
    if (isInteger(codePage))
        m_nCodePage = static_cast<uint32_t>(codePage->fn_nGetInteger());
    else if (const Node* encoding = root->fn_pFind("encoding"); isString(encoding))
        m_nCodePage = fn_nCodePageFromEncoding(encoding->fn_sGetString());

    m_sComment = root->fn_sGetKeyText("comment");
    // The date is cut to 32 bits; a missing or non-integer date stays 0.
    if (const Node* date = root->fn_pFind("creation date"); isInteger(date))
        m_nCreationDate = static_cast<uint32_t>(date->fn_nGetInteger());
    m_sCreatedBy = root->fn_sGetKeyText("created by");

    // Trackers keep announce-list order, each with the index of its tier. Entries that are not
    // strings or do not start with "http" (a test https also passes) are dropped without a
    // warning, while those beyond MAX_TRACKERS set the warning. The primary tracker ends up as the
    // last URL kept.
    const Node* tiers = root->fn_pFind("announce-list");
    for (int64_t tier = 0; tier < (isList(tiers) ? tiers->fn_nGetCount() : 0); ++tier) {
        const Node* urls = tiers->fn_pGetChild(tier);
        for (int64_t i = 0; i < (isList(urls) ? urls->fn_nGetCount() : 0); ++i) {
            const Node* url = urls->fn_pGetChild(i);
            if (!isString(url) || url->fn_sGetString().rfind("http", 0) != 0)
                continue;
            if (m_vTrackers.size() >= MAX_TRACKERS) {
                m_bWarning = true;
                continue;
            }
            m_vTrackers.push_back({url->fn_sGetString(), static_cast<int32_t>(tier)});
            m_sPrimaryTracker = m_vTrackers.back().sUrl;
        }
    }

    // A usable "announce" overrides the primary tracker and is kept apart from m_vTrackers, with
    // tier 0; one that does not start with "http" only sets the warning.
    if (const Node* announce = root->fn_pFind("announce"); isString(announce)) {
        std::string url = announce->fn_sGetString();
        if (url.rfind("http", 0) == 0) {
            m_sPrimaryTracker = url;
            m_cAnnounce = {url, 0};
            m_bHasAnnounce = true;
        } else {
            m_bWarning = true;
        }
    }
}

bool CTorrentInfo::fn_bReadFiles(const CBencodeNode* info, CCodePageConverter& converter,
                                 std::string* error) {
    const Node* files = info->fn_pFind("files");
    if (!isList(files) || files->fn_nGetCount() < 1 ||
        files->fn_nGetCount() > static_cast<int64_t>(MAX_FILES))
        return fn_bFail(error, "\"files\" must list 1 to 8192 files");
    m_nTotalLength = 0;
    for (int64_t i = 0; i < files->fn_nGetCount(); ++i) {
        const Node* entry = files->fn_pGetChild(i);
        if (!isDictionary(entry) || !isInteger(entry->fn_pFind("length")))
            return fn_bFail(error, "a file entry has no integer \"length\"");
        CTorrentFileEntry file;
        file.nLength = entry->fn_pFind("length")->fn_nGetInteger();
        // The test keeps the running sum within int64_t: with 2^62 already summed, any next length
        // above 2^63-1-2^62 is refused.
        if (file.nLength < 0 || file.nLength > std::numeric_limits<int64_t>::max() - m_nTotalLength)
            return fn_bFail(error, "a file length is negative or too large");
        const Node* path = entry->fn_pFind("path");
        if (!isList(path))
            return fn_bFail(error, "a file entry has no \"path\" list");
        // The first element only decides warnings: a missing, empty, '?'-holding or "#ERROR#"
        // element warns, and "#ERROR#" also fails. An empty path list gives a null first element
        // and an empty sPath, which fn_bValidatePaths refuses later.
        const Node* first = path->fn_pGetChild(0);
        std::string firstText = first ? first->fn_sGetString() : std::string();
        if (!isString(first) || firstText.empty() || firstText.find('?') != std::string::npos ||
            firstText == "#ERROR#")
            m_bWarning = true;
        if (path->fn_nGetCount() > MAX_PATH_ELEMENTS || (isString(first) && firstText == "#ERROR#"))
            return fn_bFail(error, "a file path is unusable or has more than 32 elements");
        // Each element is converted to UTF-8 with the torrent's code page and then made a safe
        // file name; e.g. ["a:b", "", "c.mkv"] becomes "a_b/c.mkv".
        for (int64_t k = 0; k < path->fn_nGetCount(); ++k) {
            const Node* element = path->fn_pGetChild(k);
            if (!isString(element))
                return fn_bFail(error, "a file path element is not a string");
            bool replaced = false;
            std::string name =
                fn_sSanitizeName(converter.fn_sToUtf8(element->fn_sGetString(), replaced));
            m_bWarning = m_bWarning || replaced;
            // Elements are joined with '/'; an empty one adds nothing.
            if (name.empty())
                continue;
            if (!file.sPath.empty())
                file.sPath += '/';
            file.sPath += name;
        }
        // Per-file digests follow the same rules as the whole content's: absent is fine, but a
        // wrong size refuses the torrent.
        if (!readDigests(entry, file.cDigests))
            return fn_bFail(error, "a file digest has the wrong size");
        m_nTotalLength += file.nLength;
        m_vFiles.push_back(std::move(file));
    }
    // With one file, the file's digests and the whole content's describe the same bytes, so each
    // kind is shared both ways. The file's own digest wins and overwrites the whole one; otherwise
    // the whole one fills the file's gap.
    if (m_vFiles.size() == 1) {
        CTorrentDigests& own = m_vFiles.front().cDigests;
        auto share = [](auto& fileDigest, bool& fileHas, auto& wholeDigest, bool& wholeHas) {
            if (fileHas) {
                wholeDigest = fileDigest;
                wholeHas = true;
            } else if (wholeHas) {
                fileDigest = wholeDigest;
                fileHas = true;
            }
        };
        share(own.aSha1, own.bSha1, m_cDigests.aSha1, m_cDigests.bSha1);
        share(own.aEd2k, own.bEd2k, m_cDigests.aEd2k, m_cDigests.bEd2k);
        share(own.aTiger, own.bTiger, m_cDigests.aTiger, m_cDigests.bTiger);
    }
    return true;
}

bool CTorrentInfo::fn_bReadTree(const CBencodeNode* root, std::string* error) {
    // The reset is repeated here so that a tree can be read directly, without fn_bParseTorrent.
    fn_vReset();
    if (!isDictionary(root))
        return fn_bFail(error, "the torrent is not a dictionary");
    // Header fields are read before the info checks, so they stay filled even when the info
    // dictionary is refused.
    fn_vReadHeader(root);

    const Node* info = root->fn_pFind("info");
    if (!isDictionary(info))
        return fn_bFail(error, "the torrent has no \"info\" dictionary");
    // A named code page is used as given. Only when none is named does invalid UTF-8 anywhere in
    // the names switch every text to GBK.
    uint32_t textCodePage = m_nCodePage;
    if (textCodePage == 0 && hasInvalidUtf8(info))
        textCodePage = CODE_PAGE_GBK;
    CCodePageConverter converter(textCodePage);
    bool replaced = false;
    m_sName = converter.fn_sToUtf8(info->fn_sGetKeyText("name"), replaced);
    m_bWarning = m_bWarning || replaced;
    if (m_sName.empty())
        m_sName = unnamedTorrentName();

    const Node* pieceLength = info->fn_pFind("piece length");
    // Accepted values run from 1 to 2^31-1, so the uint32_t kept below never holds 0.
    if (!isInteger(pieceLength) || pieceLength->fn_nGetInteger() <= 0 ||
        pieceLength->fn_nGetInteger() > std::numeric_limits<int32_t>::max())
        return fn_bFail(error, "\"piece length\" must be a positive 32-bit integer");
    m_nPieceLength = static_cast<uint32_t>(pieceLength->fn_nGetInteger());

    const Node* pieces = info->fn_pFind("pieces");
    size_t piecesSize = isString(pieces) ? pieces->fn_rGetBytes().size() : 0;
    // Each piece hash is 20 bytes: 80 bytes give 4 pieces, while 0 or 81 bytes are refused.
    if (piecesSize == 0 || piecesSize % 20 != 0 || piecesSize / 20 > MAX_PIECES)
        return fn_bFail(error, "\"pieces\" must hold 1 to 209716 hashes of 20 bytes");
    m_sPieceHashes = pieces->fn_rGetBytes();
    m_nPieceCount = static_cast<uint32_t>(piecesSize / 20);

    if (!readDigests(info, m_cDigests))
        return fn_bFail(error, "a content digest has the wrong size");

    // Without "length" the torrent is multi-file. A single-file torrent becomes one entry, named
    // after the torrent and given only the whole content's SHA-1.
    const Node* length = info->fn_pFind("length");
    if (!length) {
        if (!fn_bReadFiles(info, converter, error))
            return false;
    } else {
        if (!isInteger(length) || length->fn_nGetInteger() <= 0)
            return fn_bFail(error, "\"length\" must be a positive integer");
        m_nTotalLength = length->fn_nGetInteger();
        CTorrentFileEntry file;
        file.sPath = m_sName;
        file.nLength = m_nTotalLength;
        file.cDigests.aSha1 = m_cDigests.aSha1;
        file.cDigests.bSha1 = m_cDigests.bSha1;
        m_vFiles.push_back(std::move(file));
    }

    // The piece count must be the total length divided by the piece length, rounded up. For
    // example, 1,000,000 bytes in 262144-byte pieces is 3 full pieces plus 213568 bytes, so
    // exactly 4 hashes (80 bytes of "pieces") are needed.
    int64_t expected = m_nTotalLength / m_nPieceLength + (m_nTotalLength % m_nPieceLength ? 1 : 0);
    if (expected != static_cast<int64_t>(m_nPieceCount))
        return fn_bFail(error, "the piece count does not match the total length");
    // Paths are trimmed and checked last, once every entry has been built.
    if (!fn_bValidatePaths())
        return fn_bFail(error, "a file path is empty, absolute or leaves the task folder");

    // The info-hash is taken only after every check has passed, and m_bValid is set last.
    info->fn_vComputeInfoHash(m_aInfoHash.data());
    m_bValid = true;
    return true;
}
