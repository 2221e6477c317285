// Decimal text to a 32-bit reach id or field value.
#include "base/bits.h"

int32_t decimal_to_int(const char *text, const char *end) { return parse_decimal(text, end); }
