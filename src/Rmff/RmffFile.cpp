// Opening and closing a RealMedia file, finding a track, and the reading primitives.
#include "RmffIo.h"

#include "ByteOrder.h"

#include <cstring>
#include <memory>
#include <new>

namespace {
// Succeeds only when all n bytes arrive; any short read, end of file included, is reported as
// RMFF_ERR_IO.
bool fn_bReadRaw(RmffFile* file, void* out, size_t n) {
    if (std::fread(out, 1, n, file->cHandle.fn_pGet()) == n)
        return true;
    fn_nRmffSetError(RMFF_ERR_IO);
    return false;
}

// Whether n more bytes lie between the current position and the end of the file.
bool fn_bFits(RmffFile* file, size_t n) {
    uint64_t position = fn_nRmffTell(file);
    // Position is tested first so the subtraction cannot wrap, and a failed tell (UINT64_MAX)
    // fails here. The end is the size taken at open: with nSize 100 at position 90, n 10 fits and
    // n 11 does not.
    if (position <= file->nSize && n <= file->nSize - position)
        return true;
    fn_nRmffSetError(RMFF_ERR_IO);
    return false;
}
} // namespace

RmffFile* RmffOpen(const char* path) {
    if (!path) {
        fn_nRmffSetError(RMFF_ERR_PARAMETERS);
        return nullptr;
    }
    CFileHolder handle(std::fopen(path, "rb"));
    if (!handle.fn_bIsOpen()) {
        fn_nRmffSetError(RMFF_ERR_IO);
        return nullptr;
    }
    char id[4];
    if (std::fread(id, 1, 4, handle.fn_pGet()) != 4 || std::memcmp(id, ".RMF", 4) != 0) {
        fn_nRmffSetError(RMFF_ERR_NOT_RMFF);
        return nullptr;
    }
    // -1 marks a size that could not be learned; afterwards the position returns to 4, just after
    // the signature.
    off_t size = -1;
    if (fseeko(handle.fn_pGet(), 0, SEEK_END) == 0)
        size = ftello(handle.fn_pGet());
    if (size < 0 || fseeko(handle.fn_pGet(), 4, SEEK_SET) != 0) {
        fn_nRmffSetError(RMFF_ERR_IO);
        return nullptr;
    }
    std::unique_ptr<RmffFile> file;
    try {
        file = std::make_unique<RmffFile>();
        file->sName = path;
    } catch (const std::bad_alloc&) {
        fn_nRmffSetError(RMFF_ERR_NO_MEMORY);
        return nullptr;
    }
    file->cHandle = std::move(handle);
    file->nSize = static_cast<uint64_t>(size);
    fn_nRmffSetError(RMFF_ERR_OK);
    return file.release();
}

// Null with the error at RMFF_ERR_OK means no track has that number; the returned pointer into
// vTracks is invalidated when a track is appended.
RmffTrack* RmffFindTrack(RmffFile* file, uint16_t id) {
    if (!file) {
        fn_nRmffSetError(RMFF_ERR_PARAMETERS);
        return nullptr;
    }
    fn_nRmffSetError(RMFF_ERR_OK);
    for (RmffTrack& track : file->vTracks)
        if (track.nId == id)
            return &track;
    return nullptr;
}

void RmffClose(RmffFile* file) {
    delete file;
}

bool fn_bRmffSeek(RmffFile* file, uint64_t position) {
    // Larger positions are refused before the cast so they cannot turn into a negative off_t.
    if (position <= static_cast<uint64_t>(INT64_MAX) &&
        fseeko(file->cHandle.fn_pGet(), static_cast<off_t>(position), SEEK_SET) == 0)
        return true;
    fn_nRmffSetError(RMFF_ERR_IO);
    return false;
}

uint64_t fn_nRmffTell(RmffFile* file) {
    off_t position = ftello(file->cHandle.fn_pGet());
    return position < 0 ? UINT64_MAX : static_cast<uint64_t>(position);
}

uint8_t fn_nRmffReadU8(RmffFile* file) {
    uint8_t b = 0;
    // A failed read yields 0 with RMFF_ERR_IO set; 0 is also a valid value, so callers test the
    // error code instead.
    return fn_bReadRaw(file, &b, 1) ? b : 0;
}

uint16_t fn_nRmffReadU16(RmffFile* file) {
    uint8_t b[2];
    if (!fn_bReadRaw(file, b, 2))
        return 0;
    return fn_nReadU16BE(b);
}

uint32_t fn_nRmffReadU32(RmffFile* file) {
    uint8_t b[4];
    if (!fn_bReadRaw(file, b, 4))
        return 0;
    return fn_nReadU32BE(b);
}

bool fn_bRmffReadBytes(RmffFile* file, size_t n, std::string& out) {
    // Checked before resize, so a corrupt length cannot cause a huge allocation.
    if (!fn_bFits(file, n))
        return false;
    out.resize(n);
    return n == 0 || fn_bReadRaw(file, out.data(), n);
}

bool fn_bRmffReadBytes(RmffFile* file, size_t n, std::vector<uint8_t>& out) {
    if (!fn_bFits(file, n))
        return false;
    out.resize(n);
    return n == 0 || fn_bReadRaw(file, out.data(), n);
}
