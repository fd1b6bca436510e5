// Drives a CByteBuffer with a random series of reads, appends, discards and length
// changes, and checks it against a plain model of its bytes after every step.
#include "CByteBuffer.h"
#include "FuzzCheck.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// Reads the fuzz input as a stream of operation bytes. Past the end every byte reads as 0, so a
// last operation may take zeros for its operands.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool empty() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // Combines two input bytes into a value below 65 536.
    uint32_t u16() { return static_cast<uint32_t>(byte()) << 8 | byte(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    CByteBuffer buffer;
    std::vector<uint8_t> model;
    // cursor models the buffer's read position. Because it is checked against the buffer after
    // every step and never passes the model's length, model.size() - cursor never wraps.
    size_t cursor = 0;
    while (!in.empty()) {
        uint8_t op = in.byte() % 9;
        // Sizes run from 0 to 2999: for example, 0x1000 becomes 4096 % 3000 = 1096.
        size_t n = in.u16() % 3000;
        switch (op) {
        case 0: { // append n bytes
            std::vector<uint8_t> bytes(n, in.byte());
            check(buffer.fn_bAppendBytes(bytes.data(), n));
            model.insert(model.end(), bytes.begin(), bytes.end());
            break;
        }
        case 1: { // read n bytes
            // One guard byte of 0xEE past the n requested catches a read that writes beyond what
            // it was asked for.
            std::vector<uint8_t> out(n + 1, 0xEE);
            bool ok = buffer.fn_bReadBytes(out.data(), n);
            check(ok == (model.size() - cursor >= n));
            if (ok) {
                check(n == 0 || std::memcmp(out.data(), model.data() + cursor, n) == 0);
                cursor += n;
            }
            check(out[n] == 0xEE);
            break;
        }
        case 2: { // discard n bytes
            bool ok = buffer.fn_bDiscard(n);
            // Discard removes bytes from the front whenever the length allows, regardless of the
            // cursor. The cursor then moves back by n and stops at 0.
            check(ok == (n <= model.size()));
            if (ok && n) {
                model.erase(model.begin(), model.begin() + static_cast<long>(n));
                cursor = cursor > n ? cursor - n : 0;
            }
            break;
        }
        case 3: { // big-endian reads
            uint32_t v32 = 0;
            bool ok = buffer.fn_bReadU32BE(v32);
            check(ok == (model.size() - cursor >= 4));
            if (ok) {
                const uint8_t* p = model.data() + cursor;
                // The read is big-endian: bytes 01 02 03 04 must read as 0x01020304.
                check(v32 ==
                      (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]));
                cursor += 4;
            }
            break;
        }
        case 4: { // reserve then fill through the end pointer
            // A zero size or a refused reservation skips the step. Otherwise, n bytes written
            // straight into the reserved space become part of the length through fn_bExtendTo.
            if (n == 0 || !buffer.fn_bReserve(n))
                break;
            uint8_t* end = nullptr;
            buffer.fn_bGetEndPtr(end);
            std::memset(end, 0x5A, n);
            check(buffer.fn_bExtendTo(end + n));
            model.insert(model.end(), n, 0x5A);
            break;
        }
        case 5: { // shrink the length
            // Taking n modulo length + 1 yields 0 up to the current length, so this step only
            // shrinks the length or keeps it: length 10 and n 2999 give 7. A cursor past the new
            // end is pulled back to it.
            size_t length = n % (model.size() + 1);
            check(buffer.fn_bSetLength(length));
            model.resize(length);
            cursor = cursor > length ? length : cursor;
            break;
        }
        case 6: { // copy into another buffer
            CByteBuffer other;
            bool ok = buffer.fn_bReadInto(&other, n);
            check(ok == (model.size() - cursor >= n));
            if (ok) {
                // The copy must hold exactly the n bytes from the cursor, and the source cursor
                // advances by n.
                check(other.fn_nLength() == n);
                check(n == 0 || std::memcmp(other.fn_pData(), model.data() + cursor, n) == 0);
                cursor += n;
            }
            break;
        }
        case 7: // extend beyond the capacity is refused
        {
            uint8_t* base = nullptr;
            size_t capacity = 0;
            buffer.fn_bGetData(base, capacity);
            // A pointer one past the capacity must be refused; a buffer with no storage yet is
            // skipped.
            if (base)
                check(!buffer.fn_bExtendTo(base + capacity + 1));
            break;
        }
        default:
            buffer.fn_vClear();
            model.clear();
            cursor = 0;
            break;
        }
        // After every step, the buffer's length, cursor and bytes must equal the model's.
        check(buffer.fn_nLength() == model.size());
        check(buffer.fn_nCursor() == cursor);
        check(model.empty() || std::memcmp(buffer.fn_pData(), model.data(), model.size()) == 0);
    }
    return 0;
}
