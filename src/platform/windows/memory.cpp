// Memory hints for the large tables: Windows gives large pages only to a
// process holding a privilege a library cannot ask for, so the hint does
// nothing.
#include "platform/platform.h"

void advise_large(const void * /*block*/, size_t /*bytes*/) {}
