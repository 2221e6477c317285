// The attributes of the shared native samples against the values their
// publishers ship with them, over the reaches whose whole upstream lies
// inside the file (a cut extract's sums count reaches it lacks). Each
// sample's agreement is asserted as measured, disagreement by
// disagreement; the README's attribute table gives the reason for each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "attributes/attributes.h"
#include "native/native.h"
#include "native_support.h"

namespace {

// Where a sample keeps its own values, and what they are called there.
struct Published {
  const char *name;
  const char *source;          // read by the native reader
  const char *values;          // the file of the published attributes
  const char *values_layer;    // its layer ("" for the first)
  const char *id;              // the reach id field there
  const char *names;           // the file of the GNIS ids ("" when `values` holds them)
  const char *names_layer;
  const char *names_id;
  bool merit;                  // MERIT: order and uparea alone, upstream by up1..up4
};

// How far the library's attributes and a sample's own agree: counts of
// reaches (or confluences) that disagree.
struct Agreement {
  int64_t compared = 0;        // reaches whose whole upstream is in the file
  int64_t pathlength = 0;      // beyond 0.002 km
  int64_t arbolate = 0;        // beyond 0.1%
  int64_t arbolate_rounding = 0;  // of those, beyond the published lengths' rounding
  int64_t total_area = 0;      // beyond 0.1% (-1: no published field)
  int64_t routed_area = 0;     // beyond 0.1% (-1: no published field)
  int64_t stream_order = 0;
  int64_t stream_calc = 0;     // -1: no published field
  int64_t terminal = 0;        // reaches whose terminal group is not the publisher's
  int64_t hydroseq = 0;        // links that the publisher's hydroseq does not order
  // Level paths: reaches whose level path is not the publisher's, and
  // confluences where another reach continues it, by the rule used.
  // "named": the same name first, then the routed sum; "named_union": the
  // same name, then the union sum.
  int64_t levelpath_union = 0, levelpath_routed = 0, levelpath_named = 0, levelpath_named_union = 0;
  int64_t confluences = 0;
  int64_t confluence_union = 0, confluence_routed = 0, confluence_named = 0, confluence_named_union = 0;
  bool operator==(const Agreement &) const = default;
};

// What each sample measures (-1: the sample publishes no such field), in
// the order of Agreement's fields; the README explains every count:
// - arbolate_sum beyond 0.1% but within rounding: headwaters and short
//   runs whose published lengths are rounded to the metre;
// - cida 8585100: a tributary the extract's clip cut away (1.519 km,
//   0.855 km², a second order-1 stream) feeds it, and nothing in the file
//   says so but its sums and order;
// - coastal terminal: its streams end at the coast (TerminalFl 1), where
//   the file links them on along the coastline;
// - iceland stream_order: MERIT gives order 2 below the three-way
//   confluence of two order-2 streams and one of order 1 (27001569), and to
//   the 4 reaches below it;
// - level paths by the union or the routed sum: the confluences where the
//   publisher continues the reach of the same name.
const std::map<std::string, Agreement> kMeasured = {
    {"walker", {62, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 25, 0, 0, 0, 0}},
    {"natseamless", {267, 0, 10, 0, 0, 0, 0, 0, 0, 0, 103, 29, 0, 19, 89, 8, 3, 0, 3}},
    {"new_hope", {746, 0, 56, 0, 0, -1, 0, 0, 0, 0, 361, 131, 0, 109, 226, 41, 9, 0, 16}},
    {"coastal", {535, 0, 16, 0, -1, -1, 0, 0, 535, 0, 215, 111, 0, 0, 208, 22, 20, 0, 0}},
    {"cida", {237, 0, 6, 1, 1, 1, 1, 1, 0, 0, 20, 20, 0, 0, 55, 3, 3, 0, 0}},
    {"tylerforks", {60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 17, 0, 0, 0, 0}},
    {"rondout_0202", {485, 0, 0, 0, 0, 0, 0, 0, 0, 0, 223, 83, 0, 26, 103, 12, 4, 0, 2}},
    {"iceland", {1973, -1, -1, -1, 0, -1, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
};

const Published kPublished[] = {
    {"walker", "nhdplusv2_walker_gpkg/walker.gpkg", "nhdplusv2_walker_gpkg/walker.gpkg", "", "comid", "", "",
     "", false},
    {"natseamless", "nhdplusv2_natseamless_gpkg/sample_natseamless.gpkg",
     "nhdplusv2_natseamless_gpkg/sample_natseamless.gpkg", "NHDFlowline_Network", "comid", "", "", "", false},
    {"new_hope", "nhdplusv2_newhope_gpkg/new_hope.gpkg", "nhdplusv2_newhope_gpkg/new_hope.gpkg", "", "comid", "",
     "", "", false},
    {"coastal", "nhdplusv2_coastal_gpkg/coastal_example.gpkg", "nhdplusv2_coastal_gpkg/coastal_example.gpkg", "",
     "comid", "", "", "", false},
    {"cida", "nhdplusv2_cida_gpkg/cida_flowlines.gpkg", "nhdplusv2_cida_gpkg/cida_flowlines.gpkg", "", "comid", "",
     "", "", false},
    {"tylerforks", "nhdplusv2_tylerforks_dbf/NHDPlus",
     "nhdplusv2_tylerforks_dbf/NHDPlus/NHDPlusAttributes/PlusFlowlineVAA.dbf", "", "comid",
     "nhdplusv2_tylerforks_dbf/NHDPlus/NHDSnapshot/Hydrography/NHDFlowline.dbf", "", "comid", false},
    {"rondout_0202", "nhdplushr_rondout_0202_gdb/NHDPlus_HR_1.gdb", "nhdplushr_rondout_0202_gdb/NHDPlus_HR_1.gdb",
     "NHDPlusFlowlineVAA", "nhdplusid", "nhdplushr_rondout_0202_gdb/NHDPlus_HR_1.gdb", "NHDFlowline", "nhdplusid",
     false},
    {"iceland", "meritbasins_iceland_dbf", "meritbasins_iceland_dbf/riv_pfaf_27_MERIT_Hydro_v07_Basins_v01.dbf", "",
     "comid", "", "", "", true},
};

double number(const Attributes &row, const std::string &field) {
  const auto found = row.find(field);
  if (found == row.end() || found->second.empty()) return NAN;
  return std::stod(found->second);
}

bool has_field(const std::vector<Attributes> &rows, const std::string &field) {
  return !rows.empty() && rows.front().count(field) != 0;
}

// Beyond a relative tolerance of the published value.
bool beyond(double published, double ours, double part) {
  return !(std::fabs(published - ours) <= part * std::fabs(published));
}

// The library's run over one sample, with what the test needs beside it.
struct SampleRun {
  Network net;
  NativeNetwork native;
  std::vector<double> length, area;
  std::vector<uint32_t> name;
  std::map<int64_t, Attributes> own;  // the published values by id
  std::vector<Reach> main_down;       // the main-path rule restated: per dense reach
  std::vector<std::vector<Reach>> up;  // followed links up, per dense reach
};

void read_sample(const Published &p, SampleRun &run) {
  const std::string folder = samples_folder();
  std::string error;
  ASSERT_TRUE(read_native_network(folder + p.source, NativeOptions{}, run.native, error)) << error;
  struct Link {
    int64_t from, to;
    int32_t level, code;
  };
  std::vector<Link> links;
  const FlowRecords &records = run.native.records;
  for (int64_t i = 0; i < records.count; ++i)
    links.push_back({records.from_id[i], records.to_id[i], records.branch_level[i], records.flow_code[i]});
  NetworkParts parts;
  parts.index = true;
  build_network(run.native.records, 64, 1, parts, run.net);
  const Network &net = run.net;
  // Lengths and areas as the source gives them; a reach the source's reach
  // tables lack (an outlet beyond the extract) has neither.
  run.length.assign(net.slots, 0);
  run.area.assign(net.slots, 0);
  for (const ReachValue &v : run.native.lengths)
    if (const Reach r = find_reach(net, v.id); r != kNoReach) run.length[r] = v.value;
  for (const ReachValue &v : run.native.areas)
    if (const Reach r = find_reach(net, v.id); r != kNoReach) run.area[r] = v.value;
  for (Attributes &row : attributes_of(folder + p.values, p.values_layer)) {
    const int64_t id = id_of(row, p.id);
    run.own[id] = std::move(row);
  }
  // GNIS ids, a number each; none where empty or the text "None" (a tool
  // rewrote one sample's tables so).
  std::map<std::string, uint32_t> numbers;
  run.name.assign(net.slots, 0);
  auto name_reach = [&](int64_t id, const std::string &gnis) {
    const Reach r = find_reach(net, id);
    if (r == kNoReach || gnis.empty() || gnis == " " || gnis == "None") return;
    run.name[r] = numbers.emplace(gnis, static_cast<uint32_t>(numbers.size() + 1)).first->second;
  };
  if (p.names[0] != '\0') {
    for (const Attributes &row : attributes_of(folder + p.names, p.names_layer))
      name_reach(id_of(row, p.names_id), row.at("gnis_id"));
  } else if (!p.merit) {
    for (const auto &[id, row] : run.own) name_reach(id, row.at("gnis_id"));
  }
  // The followed links, and the main path as the README states it: the
  // main-kind link to the smallest id, else the branch link to the smallest.
  run.up.assign(net.slots, {});
  run.main_down.assign(net.slots, kNoReach);
  std::vector<std::pair<int, int64_t>> best(net.slots, {3, 0});
  for (const Link &l : links) {
    if ((l.code != 709 && l.code != 714) || l.from == 0 || l.to == 0 || l.from == l.to) continue;
    const Reach f = find_reach(net, l.from), t = find_reach(net, l.to);
    if (std::find(run.up[t].begin(), run.up[t].end(), f) == run.up[t].end()) run.up[t].push_back(f);
    const std::pair<int, int64_t> key = {l.code == 714 || l.level == 0 ? 0 : 1, l.to};
    if (key < best[f]) best[f] = key, run.main_down[f] = t;
  }
}

// The reaches of `run` whose whole upstream lies in the file: no reach
// upstream (itself included) is outside the published table, a headwater
// of the extract that the publisher does not flag as a start, or a reach
// whose published upstream neighbour is not in the file.
std::vector<uint8_t> complete_reaches(const Published &p, const SampleRun &run) {
  const Network &net = run.net;
  std::set<double> hydroseqs;
  for (const auto &[id, row] : run.own) hydroseqs.insert(number(row, "hydroseq"));
  std::vector<uint8_t> cut(net.slots, 0);
  for (size_t r = 1; r < net.slots; ++r) {
    const auto found = run.own.find(net.ids[r]);
    if (found == run.own.end()) {
      cut[r] = 1;
      continue;
    }
    const Attributes &row = found->second;
    if (p.merit) {
      for (const char *f : {"up1", "up2", "up3", "up4"}) {
        const int64_t u = id_of(row, f);
        if (u != 0 && run.own.count(u) == 0) cut[r] = 1;
      }
      continue;
    }
    if (run.up[r].empty() && number(row, "startflag") != 1) cut[r] = 1;
    const double uh = number(row, "uphydroseq");
    if (!std::isnan(uh) && uh != 0 && hydroseqs.count(uh) == 0) cut[r] = 1;
  }
  std::vector<uint8_t> complete(net.slots, 0);
  std::vector<uint8_t> seen(net.slots, 0);
  std::vector<Reach> todo, met;
  for (size_t start = 1; start < net.slots; ++start) {
    bool whole = true;
    todo.assign(1, static_cast<Reach>(start));
    met.assign(1, static_cast<Reach>(start));
    seen[start] = 1;
    while (!todo.empty() && whole) {
      const Reach x = todo.back();
      todo.pop_back();
      if (cut[x]) whole = false;
      for (Reach u : run.up[x])
        if (!seen[u]) seen[u] = 1, met.push_back(u), todo.push_back(u);
    }
    for (Reach m : met) seen[m] = 0;
    complete[start] = whole;
  }
  return complete;
}

// Reaches of `compared` whose group under `ours` is not their group under
// `theirs` (both per dense reach): a partition compared, not its labels.
int64_t partition_differs(const std::vector<Reach> &compared, const std::function<double(Reach)> &theirs,
                          const std::function<double(Reach)> &ours) {
  std::map<double, std::set<Reach>> by_theirs, by_ours;
  for (Reach r : compared) by_theirs[theirs(r)].insert(r), by_ours[ours(r)].insert(r);
  int64_t differ = 0;
  for (Reach r : compared) differ += by_theirs[theirs(r)] != by_ours[ours(r)];
  return differ;
}

Agreement measure(const Published &p, SampleRun &run, std::string &detail) {
  const Network &net = run.net;
  const std::vector<uint8_t> complete = complete_reaches(p, run);
  AttributeInputs in;
  in.length = run.length.data();
  in.area = run.area.data();
  NetworkAttributes a;
  compute_attributes(net, in, a);
  std::vector<Reach> compared;
  for (Reach r : a.by_id)
    if (complete[r]) compared.push_back(r);
  Agreement m;
  m.compared = static_cast<int64_t>(compared.size());
  auto own = [&](Reach r) -> const Attributes & { return run.own.at(net.ids[r]); };
  auto note = [&](const char *what, Reach r, double published, double ours) {
    char line[200];
    std::snprintf(line, sizeof line, "  %s %lld: published %.6g, ours %.6g\n", what,
                  static_cast<long long>(net.ids[r]), published, ours);
    detail += line;
  };
  if (p.merit) {
    // MERIT publishes no path length, arbolate sum, routed area, calc,
    // terminal, hydroseq or level path.
    m.arbolate = m.arbolate_rounding = m.routed_area = m.stream_calc = m.pathlength = m.terminal = m.hydroseq = -1;
    m.levelpath_union = m.levelpath_routed = m.levelpath_named = m.levelpath_named_union = m.confluences = -1;
    m.confluence_union = m.confluence_routed = m.confluence_named = m.confluence_named_union = -1;
    for (Reach r : compared) {
      if (number(own(r), "order") != a.stream_order[r]) ++m.stream_order, note("order", r, number(own(r), "order"), a.stream_order[r]);
      if (beyond(number(own(r), "uparea"), a.total_area[r], 1e-3)) ++m.total_area, note("uparea", r, number(own(r), "uparea"), a.total_area[r]);
    }
    return m;
  }
  const bool has_total = has_field(std::vector<Attributes>{own(compared.front())}, "totdasqkm");
  const bool has_routed = has_field(std::vector<Attributes>{own(compared.front())}, "divdasqkm");
  if (!has_total) m.total_area = -1;
  if (!has_routed) m.routed_area = -1;
  for (Reach r : compared) {
    const Attributes &row = own(r);
    const double arbolate = number(row, "arbolatesu");
    if (beyond(arbolate, a.arbolate_sum[r], 1e-3)) {
      ++m.arbolate;
      // Published lengths are rounded to the metre; the publisher summed
      // them unrounded, so each reach summed may differ by half a metre.
      const double rounding = 0.0005 * static_cast<double>(a.upstream_count[r] + 1);
      if (std::fabs(arbolate - a.arbolate_sum[r]) > rounding + 1e-9) ++m.arbolate_rounding, note("arbolate", r, arbolate, a.arbolate_sum[r]);
    }
    if (has_total && beyond(number(row, "totdasqkm"), a.total_area[r], 1e-3)) ++m.total_area, note("total_area", r, number(row, "totdasqkm"), a.total_area[r]);
    if (has_routed && beyond(number(row, "divdasqkm"), a.routed_area[r], 1e-3)) ++m.routed_area, note("routed_area", r, number(row, "divdasqkm"), a.routed_area[r]);
    if (number(row, "streamorde") != a.stream_order[r]) ++m.stream_order, note("order", r, number(row, "streamorde"), a.stream_order[r]);
    if (number(row, "streamcalc") != a.stream_calc[r]) ++m.stream_calc, note("calc", r, number(row, "streamcalc"), a.stream_calc[r]);
    // Path length from the lowest reach of the main path that the file
    // holds with a published path length: a terminal beyond the extract, or
    // the coastline's sentinels, lie below it.
    Reach anchor = r;
    for (Reach x = run.main_down[r]; x != kNoReach && x != r; x = run.main_down[x]) {
      const auto found = run.own.find(net.ids[x]);
      if (found == run.own.end() || !(number(found->second, "pathlength") >= 0)) break;
      anchor = x;
      if (x == a.terminal[r]) break;
    }
    const double published = number(row, "pathlength") - number(own(anchor), "pathlength");
    const double ours = a.pathlength[r] - a.pathlength[anchor];
    if (!(std::fabs(published - ours) <= 0.002)) ++m.pathlength, note("pathlength", r, published, ours);
  }
  // The terminal: the publisher's own where the file holds it; where it
  // lies beyond the extract, the file's pieces end at their own outlets,
  // and each of ours must lie within one of the publisher's.
  std::map<double, int64_t> by_hydroseq;
  for (const auto &[id, row] : run.own) by_hydroseq[number(row, "hydroseq")] = id;
  std::map<Reach, std::set<double>> theirs_below;  // our terminal: the publisher's terminals of its reaches
  for (Reach r : compared) theirs_below[a.terminal[r]].insert(number(own(r), "terminalpa"));
  for (Reach r : compared) {
    const auto terminal = by_hydroseq.find(number(own(r), "terminalpa"));
    const bool differs = terminal != by_hydroseq.end() ? terminal->second != net.ids[a.terminal[r]]
                                                       : theirs_below[a.terminal[r]].size() > 1;
    if (differs) ++m.terminal;
  }
  for (size_t f = 1; f < net.slots; ++f)
    for (Reach u : run.up[f]) {
      const auto from = run.own.find(net.ids[u]), to = run.own.find(net.ids[f]);
      if (from != run.own.end() && to != run.own.end() &&
          !(number(from->second, "hydroseq") > number(to->second, "hydroseq")))
        ++m.hydroseq;
      EXPECT_GT(a.hydroseq[u], a.hydroseq[f]) << p.name << " " << net.ids[u] << " -> " << net.ids[f];
    }

  // Level paths by each rule; confluences are the complete reaches that two
  // or more main paths come to, of which the publisher continues one.
  std::vector<std::vector<Reach>> children(net.slots);
  for (size_t r = 1; r < net.slots; ++r)
    if (run.main_down[r] != kNoReach) children[run.main_down[r]].push_back(static_cast<Reach>(r));
  struct Rule {
    LevelPathWeight weight;
    bool named;
    int64_t *reaches, *confluences;
  };
  const Rule rules[] = {{LevelPathWeight::kUnion, false, &m.levelpath_union, &m.confluence_union},
                        {LevelPathWeight::kRouted, false, &m.levelpath_routed, &m.confluence_routed},
                        {LevelPathWeight::kRouted, true, &m.levelpath_named, &m.confluence_named},
                        {LevelPathWeight::kUnion, true, &m.levelpath_named_union, &m.confluence_named_union}};
  for (const Rule &rule : rules) {
    AttributeInputs with = in;
    with.weight = rule.weight;
    if (rule.named) with.name = run.name.data();
    NetworkAttributes b;
    compute_attributes(net, with, b);
    *rule.reaches = partition_differs(compared, [&](Reach r) { return number(own(r), "levelpathi"); },
                                      [&](Reach r) { return static_cast<double>(b.levelpath[r]); });
    int64_t confluences = 0;
    for (Reach r : compared) {
      if (children[r].size() < 2) continue;
      Reach theirs = kNoReach, ours = kNoReach;
      int continuing = 0;
      for (Reach c : children[r]) {
        if (run.own.count(net.ids[c]) && number(own(c), "levelpathi") == number(own(r), "levelpathi")) theirs = c, ++continuing;
        if (b.levelpath[c] == b.levelpath[r]) ours = c;
      }
      if (continuing != 1) continue;
      ++confluences;
      if (ours != theirs) {
        ++*rule.confluences;
        if (rule.named && rule.weight == LevelPathWeight::kRouted) note("named level path at", r, static_cast<double>(net.ids[theirs]), static_cast<double>(net.ids[ours]));
      }
    }
    m.confluences = confluences;
  }
  return m;
}

std::string row_of(const std::string &name, const Agreement &m) {
  auto count = [](int64_t n) { return n < 0 ? std::string("-") : std::to_string(n); };
  auto share = [&](int64_t wrong) {
    if (m.confluences < 0) return std::string("-");
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", m.confluences == 0 ? 100.0 : 100.0 * static_cast<double>(m.confluences - wrong) / static_cast<double>(m.confluences));
    return std::string(text);
  };
  return "| " + name + " | " + std::to_string(m.compared) + " | " + count(m.pathlength) + " | " + count(m.arbolate) +
         " (" + count(m.arbolate_rounding) + ") | " + count(m.total_area) + " | " + count(m.routed_area) + " | " +
         count(m.stream_order) + " | " + count(m.stream_calc) + " | " + count(m.terminal) + " | " +
         count(m.hydroseq) + " | " + count(m.levelpath_union) + " / " + count(m.levelpath_routed) + " / " +
         count(m.levelpath_named) + " / " + count(m.levelpath_named_union) + " | " + count(m.confluences) +
         ": " + share(m.confluence_union) + " / " + share(m.confluence_routed) + " / " + share(m.confluence_named) +
         " / " + share(m.confluence_named_union) + " |\n";
}

// The measure as it stands in kMeasured, for a failure to show.
std::string initializer_of(const std::string &name, const Agreement &m) {
  std::string text = "{\"" + name + "\", {";
  for (int64_t v : {m.compared, m.pathlength, m.arbolate, m.arbolate_rounding, m.total_area, m.routed_area,
                    m.stream_order, m.stream_calc, m.terminal, m.hydroseq, m.levelpath_union, m.levelpath_routed,
                    m.levelpath_named, m.levelpath_named_union, m.confluences, m.confluence_union,
                    m.confluence_routed, m.confluence_named, m.confluence_named_union})
    text += std::to_string(v) + ", ";
  text.resize(text.size() - 2);
  return text + "}},";
}

TEST(Publishers, SamplesAgreeAsMeasured) {
  if (samples_folder().empty()) GTEST_SKIP() << "no shared samples on this machine";
  std::string table =
      "| sample | reaches | pathlength | arbolate_sum (beyond rounding) | total_area | routed_area | stream_order | "
      "stream_calc | terminal | hydroseq | levelpath union / routed / named / named_union | confluences: union / "
      "routed / named / named_union |\n";
  for (const Published &p : kPublished) {
    SampleRun run;
    read_sample(p, run);
    if (::testing::Test::HasFatalFailure()) return;
    std::string detail;
    const Agreement m = measure(p, run, detail);
    table += row_of(p.name, m);
    const auto want = kMeasured.find(p.name);
    EXPECT_TRUE(want != kMeasured.end() && want->second == m) << initializer_of(p.name, m) << "\n" << detail;
  }
  std::printf("%s", table.c_str());
}

}  // namespace
