// A library named like the RINEX library that lacks its entry.
#include "platform/export.h"

ZEV_EXPORT int SomethingElse() {
    return 0;
}
