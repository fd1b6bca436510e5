/*
 * Names each FinalContact result for diagnostic lines; a value outside the five named ones falls
 * past the switch and gives "unknown".
 */
#include "FinalContact.h"

const char* fn_sFinalContactName(FinalContact result) {
    switch (result) {
    case FinalContact::NothingPending:
        return "nothing pending";
    case FinalContact::Delivered:
        return "delivered";
    case FinalContact::Undelivered:
        return "not delivered";
    case FinalContact::TimedOut:
        return "timed out";
    case FinalContact::NotContacting:
        return "no server contacts";
    }
    return "unknown";
}
