/*
 * Copies APR's message for a status into a returned string.
 */
#include "AprError.h"

std::string fn_sAprErrorText(apr_status_t status) {
    char text[256];
    apr_strerror(status, text, sizeof(text));
    return text;
}
