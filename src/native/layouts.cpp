// The table of layouts and their rules, and the names --format takes.
#include "native/layouts.h"

// Holds the layouts in one table and answers lookups on it, by format or by name. The table is
// built on the first call, and later calls return a reference to the same vector. The other
// functions here walk it from the front, so a row added to it is found, parsed and listed with no
// other change in this file. Row order matters: the first row doubles as the fallback of the
// lookup by format, and the list of names follows the rows. The rules are text that describes a
// layout; nothing here carries them out.
const std::vector<Layout> &layouts() {
  // A static local is initialised once even when several threads call first, and being const it
  // can then be read without a lock. Adjacent string literals join into one, so only a comma ends
  // a rule: dropping one between two rules would merge them silently.
  static const std::vector<Layout> table = {
      {NativeFormat::kAuto, "auto", "the layout found from the file and its fields", {}},
      {NativeFormat::kNhdPlusV2,
       "nhdplusv2",
       "a flowline layer with COMID, FromNode, ToNode (names in any case); Divergence, "
       "StartFlag, FTYPE or FCODE, LENGTHKM, AreaSqKM where present",
       {"link A -> B for every B whose FromNode is A's ToNode, in the layer's order of A then B",
        "branch level 1 where B's Divergence is 2 (a minor path), else 0",
        "flow code 714 where A or B is a coastline (FTYPE Coastline, or FCODE 56600), else 709",
        "start link 0 -> COMID (714) where StartFlag is 1, before the links out of it",
        "lengths from LENGTHKM (km), areas from AreaSqKM (km2)"}},
      {NativeFormat::kPlusFlow,
       "plusflow",
       "PlusFlow (FROMCOMID, TOCOMID, DIRECTION) with PlusFlowlineVAA (ComID, Divergence, "
       "StartFlag, LengthKM, AreaSqKM) from the same source or the same folder",
       {"DIRECTION 709: link FROMCOMID -> TOCOMID, branch level 1 where the VAA Divergence "
        "of TOCOMID is 2, else 0",
        "DIRECTION 712 (FROMCOMID 0): start link 0 -> TOCOMID (714)",
        "DIRECTION 714 and any other: link FROMCOMID -> TOCOMID with that code, level 0",
        "DIRECTION 713 (TOCOMID 0, a network end) and a TOCOMID of 0: no link",
        "start link 0 -> ComID (714) where the VAA StartFlag is 1 and no 712 row starts it",
        "lengths from the VAA LengthKM (km), areas from its AreaSqKM (km2)"}},
      {NativeFormat::kNhdPlusHr,
       "nhdplushr",
       "NHDPlusFlow (FromNHDPID, ToNHDPID, Direction), NHDPlusFlowlineVAA (NHDPlusID, "
       "Divergence, StartFlag, AreaSqKm), NHDFlowline (NHDPlusID, LengthKM)",
       {"ids read exactly as 64-bit integers (Real fields only where integral and within 2^53)",
        "Direction 709: link FromNHDPID -> ToNHDPID, branch level 1 where the VAA Divergence "
        "of ToNHDPID is 2, else 0",
        "Direction 712 (FromNHDPID 0): start link 0 -> ToNHDPID (714)",
        "Direction 714 and any other: link with that code, level 0",
        "Direction 713 and a ToNHDPID of 0: no link",
        "start link 0 -> NHDPlusID (714) where the VAA StartFlag is 1 and no 712 row starts it",
        "lengths from NHDFlowline LengthKM (km), areas from the VAA AreaSqKm (km2)"}},
      {NativeFormat::kRouteLink,
       "routelink",
       "the netCDF variables link and to (and Length, m) along feature_id, as GDAL's netCDF "
       "driver gives them: one feature a link",
       {"link link -> to (709, level 0) where to is not 0; to = 0 is an outlet",
        "a to that is no link of the file is an outlet beyond it (warned of)",
        "start link 0 -> link (714) for every link that no other flows into",
        "lengths from Length, metres divided by 1000"}},
      {NativeFormat::kMerit,
       "merit",
       "a river layer with COMID, NextDownID (lengthkm, or length in metres); areas from a "
       "catchment layer with COMID, unitarea in the same source or in the cat_ file beside",
       {"link COMID -> NextDownID (709, level 0) where NextDownID is not 0; 0 is an outlet",
        "a NextDownID that is no COMID of the source is an outlet beyond it (warned of)",
        "start link 0 -> COMID (714) for every reach that no other flows into",
        "lengths from lengthkm (km), else from length (metres divided by 1000)",
        "areas from the catchments' unitarea (km2)"}},
      {NativeFormat::kHydroRivers,
       "hydrorivers",
       "a layer with HYRIV_ID, NEXT_DOWN (LENGTH_KM, CATCH_SKM where present)",
       {"link HYRIV_ID -> NEXT_DOWN (709, level 0) where NEXT_DOWN is not 0; 0 is an outlet",
        "a NEXT_DOWN that is no HYRIV_ID of the source is an outlet beyond it (warned of)",
        "start link 0 -> HYRIV_ID (714) for every reach that no other flows into",
        "lengths from LENGTH_KM (km), areas from CATCH_SKM (km2, the reach's own catchment; "
        "UPLAND_SKM, the whole area upstream, is not a reach's area)"}},
      {NativeFormat::kFields,
       "fields",
       "the first layer holding the fields given: --id and --to, or --from and --to; "
       "--divergence, --length, --length-unit, --area",
       {"with --id: link id -> to (709) where to is not 0, a start link 0 -> id (714) for "
        "every reach that no other flows into",
        "with --from: each row a link from -> to (709); a from of 0 is a start link (714), "
        "a to of 0 no link",
        "branch level 1 where --divergence is 2: with --id the divergence of the reach "
        "entered, with --from that of the row",
        "lengths from --length (km, or m with --length-unit m), areas from --area (km2); "
        "both need --id"}},
  };
  return table;
}

// The reference points into the static table, so it stays valid after the call and the caller
// doesn't own it.
const Layout &layout_of(NativeFormat format) {
  for (const Layout &layout : layouts())
    if (layout.format == format) return layout;
  // Reached only for a format with no row. It yields the kAuto row, so a new enum value needs its
  // own row or it would be named "auto".
  return layouts().front();
}

// The pointer is to a string literal of the table, so it outlives the call and must not be freed.
const char *native_format_name(NativeFormat format) { return layout_of(format).name; }

// The match is exact, case included: "merit" gives kMerit, while "MERIT" matches no row. "auto" is
// a row like the others, so it is accepted too.
bool parse_native_format(const std::string &name, NativeFormat &format) {
  for (const Layout &layout : layouts())
    if (name == layout.name) {
      // The only write to `format`: after an unknown name the caller's value stands as it was.
      format = layout.format;
      return true;
    }
  return false;
}

std::string native_format_names() {
  std::string names;
  for (const Layout &layout : layouts()) {
    // The text is empty only before the first name, so the separator goes between names and never
    // at either end: "auto", then "auto, nhdplusv2", and so on to "fields".
    if (!names.empty()) names += ", ";
    names += layout.name;
  }
  return names;
}
