// The nesting of sites (gauges) on a network: how many sites deep each one
// lies, and the next site down its main path.
#ifndef MARVOT_ATTRIBUTES_NESTING_H_
#define MARVOT_ATTRIBUTES_NESTING_H_

#include <cstdint>
#include <vector>

#include "core/network.h"

// One site's place among the sites.
struct SiteNesting {
  Reach site;
  // 1 for a site with no site upstream, else one more than the greatest
  // level of the sites directly upstream: the first sites met going up
  // every followed link. The sites of one loop lie at one level, none of
  // them upstream of another.
  int64_t level;
  Reach downstream;  // the first site met going down the main path; kNoReach for none
};

// The nesting of `sites` (distinct dense reaches of `net`, which needs both
// runs), in their order, over the links the attributes follow (709 and 714
// between real reaches). Throws std::bad_alloc.
void site_nesting(const Network &net, const std::vector<Reach> &sites, int workers, std::vector<SiteNesting> &out);

#endif  // MARVOT_ATTRIBUTES_NESTING_H_
