/*
 * Opens networks from text, runs a navigation in two ways, and makes the text used to compare
 * them. walk goes through the library and turns its result into plain values, while call_results
 * writes a request and runs drainnavigation on a table the caller has put under dir beforehand.
 * results_of formats ids as such a call writes them, so the two can be compared as strings.
 * random_table makes a table from a seed and hands back its ids.
 */
#include "api_support.h"

#include <gtest/gtest.h>

#include <random>

#include "marvot_navigate.h"

NetworkPtr open_text(const std::string &text, int32_t width, int32_t threads) {
  marvot_options options{width, threads};
  marvot_network *net = nullptr;
  const marvot_status status = marvot_open_text(text.data(), text.size(), &options, &net);
  EXPECT_EQ(status, MARVOT_OK) << marvot_status_text(status);
  return NetworkPtr(net);
}

Walked walk(const marvot_network *net, int64_t start, uint32_t walks) {
  marvot_result *result = nullptr;
  // After a failed call result is null, and the accessors then give no ids and 0 errors, so a
  // caller tells failure by status alone.
  Walked w{marvot_navigate(net, start, walks, &result), {}, 0};
  size_t count = 0;
  const int64_t *ids = marvot_result_ids(result, &count);
  if (ids != nullptr) w.ids.assign(ids, ids + count);
  w.errors = marvot_result_errors(result, 0);
  marvot_result_free(result);
  return w;
}

std::string checks_field(uint32_t walks) {
  std::string checks;
  // Bit n stands for the check N0(n + 1): walks 5 has bits 0 and 2 set and gives N01N03.
  for (int n = 0; n < 4; ++n)
    if (walks & (1u << n)) checks += "N0" + std::to_string(n + 1);
  return checks.empty() ? "none" : checks;
}

std::string call_results(const ScratchDir &dir, uint32_t walks, int64_t start) {
  const std::string request = request_for(dir, checks_field(walks), std::to_string(start));
  EXPECT_EQ(drainnavigation(request.c_str()), 0) << request;
  return read_file(dir.path + "net/results.txt");
}

std::string results_of(const std::vector<int64_t> &ids) {
  std::string text = "\"com_id\"\r\n";
  for (int64_t id : ids) text += std::to_string(id) + "\r\n";
  return text;
}

std::string random_table(uint32_t seed, int reaches, std::vector<int64_t> &ids) {
  std::mt19937 rng(seed);
  ids.clear();
  const int64_t special[] = {0, -1, -7, INT32_MIN, INT32_MAX, 1};
  for (int64_t id : special) ids.push_back(id);
  std::uniform_int_distribution<int64_t> any(INT32_MIN, INT32_MAX);
  while (static_cast<int>(ids.size()) < reaches) ids.push_back(any(rng));
  std::string text = "from_id,to_id,branch_level,flow_code\r\n";
  // below must be at least 1, since 0 - 1 wraps to the largest size_t. Each draw advances rng, so
  // adding or moving a pick changes the rest of the table for that seed.
  auto pick = [&](size_t below) { return std::uniform_int_distribution<size_t>(0, below - 1)(rng); };
  // Reach k flows to a reach after it, mostly, so the network drains; some
  // links go back to make cycles, some leave to a second reach (divergences).
  for (size_t k = 0; k + 1 < ids.size(); ++k) {
    // At the last k, ids.size() - k - 1 is 1, so pick(1) gives 0 and the link goes to the last
    // reach, still inside ids.
    const size_t to = k + 1 + pick(std::min<size_t>(4, ids.size() - k - 1));
    const int level = static_cast<int>(pick(3));
    text += std::to_string(ids[k]) + "," + std::to_string(ids[to]) + "," + std::to_string(level) +
            "," + (pick(10) == 0 ? "714" : "709") + "\r\n";
    const size_t extra = pick(20);
    if (extra == 0) {  // back: a cycle
      text += std::to_string(ids[k]) + "," + std::to_string(ids[pick(k + 1)]) + ",0,709\r\n";
    } else if (extra == 1) {  // a divergence
      text += std::to_string(ids[k]) + "," + std::to_string(ids[pick(ids.size())]) + ",1,709\r\n";
    } else if (extra == 2) {  // a code the branching walks do not follow
      text += std::to_string(ids[k]) + "," + std::to_string(ids[pick(ids.size())]) + ",0,710\r\n";
    } else if (extra == 3) {  // a line that loading skips
      text += "12,34\r\n";
    }
  }
  return text;
}
