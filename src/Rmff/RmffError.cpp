// The last error of the calling thread. Each thread keeps its own, so that readers
// on different threads never see each other's results.
#include "RmffIo.h"

namespace {
thread_local int t_nError = RMFF_ERR_OK;
thread_local const char* t_pText = "No error";

const char* fn_pStandardText(int code) {
    switch (code) {
    case RMFF_ERR_OK:
        return "No error";
    case RMFF_ERR_NOT_RMFF:
        return "File is not a RealMedia file";
    case RMFF_ERR_DATA:
        return "Inconsistent data found in file";
    case RMFF_ERR_EOF:
        return "End of file reached";
    case RMFF_ERR_IO:
        return "Input/output error";
    case RMFF_ERR_PARAMETERS:
        return "Invalid parameters";
    case RMFF_ERR_NO_MEMORY:
        return "Out of memory";
    default:
        return "Unknown error";
    }
}
} // namespace

int fn_nRmffSetError(int code) {
    return fn_nRmffSetError(code, fn_pStandardText(code));
}

int fn_nRmffSetError(int code, const char* text) {
    t_nError = code;
    t_pText = text;
    return code;
}

int RmffGetLastError() {
    return t_nError;
}

const char* RmffGetLastErrorText() {
    return t_pText;
}
