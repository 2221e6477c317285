"""Result frames with the flowlines of a geometry source, through geopandas."""
from __future__ import annotations

import os
import warnings
from typing import TYPE_CHECKING, Any, Optional, Union

if TYPE_CHECKING:
    import pandas  # type: ignore[import]

# The id fields of the flowline layers hydrologists hold, as the command
# line looks for them: NHDPlusV2 and MERIT-Basins, NHDPlus HR, HydroRIVERS,
# TDX-Hydro, RouteLink.
ID_FIELDS = ("COMID", "NHDPlusID", "HYRIV_ID", "LINKNO", "link")

GeometrySource = Union[str, "os.PathLike[str]", None]


def _geopandas() -> Any:
    try:
        import geopandas  # type: ignore[import]
    except ImportError as e:
        raise ImportError("geometry= needs geopandas (Debian: python3-geopandas)") from e
    return geopandas


def with_geometry(frame: pandas.DataFrame, key: str, source: Any,
                  id_field: Optional[str] = None) -> Any:
    """`frame` joined to the flowlines of `source` by its column `key`.

    Rows keep their order; a row whose reach the source has no flowline
    for is left out, with a warning that counts them. The geometry keeps
    the source's CRS (`to_crs(4326)` gives longitude/latitude).
    """
    if source is True or source is False or not isinstance(source, (str, os.PathLike)):
        raise TypeError(f"geometry={source!r}: the path of a geometry source "
                        "(a GeoPackage, shapefile, File Geodatabase, ...)")
    geopandas = _geopandas()
    path = os.fspath(source)
    if not os.path.exists(path):
        raise FileNotFoundError(f"geometry source {path}: no such file or folder")
    columns = geopandas.read_file(path, rows=1).columns
    by_lower = {str(c).lower(): str(c) for c in columns}
    names = (id_field,) if id_field is not None else ID_FIELDS
    field = next((by_lower[n.lower()] for n in names if n.lower() in by_lower), None)
    if field is None:
        raise ValueError(f"geometry source {path} has no id field ({', '.join(names)}); "
                         f"its first layer holds {', '.join(map(str, columns))}")
    try:  # the id and the geometry alone: fiona's spelling, then pyogrio's
        flowlines = geopandas.read_file(path, include_fields=[field])
    except TypeError:
        flowlines = geopandas.read_file(path, columns=[field])
    flowlines = flowlines.drop_duplicates(subset=field)[[field, "geometry"]]
    flowlines[field] = flowlines[field].astype("int64")
    joined = frame.merge(flowlines, how="left", left_on=key, right_on=field, sort=False)
    if field != key:
        joined = joined.drop(columns=[field])
    missing = joined["geometry"].isna()
    if missing.any():
        warnings.warn(f"{int(missing.sum())} rows have no flowline in {path} "
                      f"(the first, reach {int(joined.loc[missing, key].iloc[0])}): left out",
                      stacklevel=3)
        joined = joined[~missing].reset_index(drop=True)
    return geopandas.GeoDataFrame(joined, geometry="geometry", crs=flowlines.crs)
