// A build without GDAL reads no flowlines, and says so.
#include "map/map.h"

// Empty, but it must be defined so that the unique_ptr in FlowlineSource can be destroyed. Nothing
// here creates one, so open_ stays null.
struct FlowlineSource::Open {};

FlowlineSource::FlowlineSource() = default;
FlowlineSource::~FlowlineSource() = default;

// Fails whatever the path, and both reads below give the same error and leave `out` untouched.
bool FlowlineSource::open(const std::string &, std::string &error) {
  error = "built without GDAL";
  return false;
}

bool FlowlineSource::read_ids(const std::vector<int64_t> &, std::vector<Flowline> &,
                              std::string &error) {
  error = "built without GDAL";
  return false;
}

bool FlowlineSource::read_within(const LonLatBox &, const std::vector<int64_t> &,
                                 std::vector<Flowline> &, std::string &error) {
  error = "built without GDAL";
  return false;
}

bool FlowlineSource::has_orders() const { return false; }

std::string FlowlineSource::described() const { return {}; }
