// The header-only plain rules, compiled here once with the support's own
// warnings (the conversion ones among them), since their users do not take
// those warnings.
#include "reference.h"
