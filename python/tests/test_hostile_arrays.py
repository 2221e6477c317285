"""Links handed over as arrays by a careless caller: masked values (as a
netCDF reader gives a fill value) and frames of no rows whose columns are
floats or objects."""
import numpy as np
import pytest

import marvot


@pytest.mark.parametrize("arrays,error,message", [
    (dict(from_ids=np.ma.array([11, 12], mask=[True, False]), to_ids=[12, 13]),
     TypeError, r"from_ids\[0\]: .*masked"),
    (dict(from_ids=[11, 12], to_ids=np.ma.array([12, -9999], mask=[False, True])),
     TypeError, r"to_ids\[1\]: .*masked"),
    (dict(from_ids=[11, 12], to_ids=[12, 13], levels=np.ma.array([0, 1], mask=[False, True])),
     TypeError, r"levels\[1\]: .*masked"),
    (dict(from_ids=[11, 12], to_ids=[12, 13], codes=np.ma.array([709, 0], mask=[False, True])),
     TypeError, r"codes\[1\]: .*masked"),
    (dict(from_ids=np.array([]), to_ids=np.array([])), marvot.TableError, "holds no record"),
    (dict(from_ids=np.array([], dtype=object), to_ids=[]), marvot.TableError, "holds no record"),
], ids=["masked_from", "masked_to", "masked_level", "masked_code", "empty_floats", "empty_objects"])
def test_careless_arrays_are_refused_by_name(arrays, error, message):
    with pytest.raises(error, match=message):
        marvot.from_arrays(**arrays)


def test_a_masked_array_with_nothing_masked_is_its_values():
    with marvot.from_arrays(np.ma.array([11, 12], mask=False), np.ma.array([12, 13])) as net:
        assert net.downstream(11).tolist() == [11, 12, 13]


def test_a_frame_of_no_rows_holds_no_record():
    pandas = pytest.importorskip("pandas")
    with pytest.raises(marvot.TableError, match="holds no record"):
        marvot.from_frame(pandas.DataFrame({"from_id": [], "to_id": []}))


def test_negative_zeros_accumulate_as_zeros():
    with marvot.from_arrays([10, 20], [20, 0]) as net:
        frame = net.attributes(accumulate={"p": {10: -0.0, 20: -0.0}}, weight={10: -0.0})
        sums = np.concatenate([np.asarray(frame["p_total"]), np.asarray(frame["p_routed"])])
        assert sums.tolist() == [0.0, 0.0, 0.0, 0.0]
        assert not np.signbit(sums).any()


@pytest.mark.parametrize("options,message", [
    (dict(fields={"id": "HYRIV_ID\0x", "to": "NEXT_DOWN"}), r"^fields\['id'\]='HYRIV_ID\\x00x': holds a NUL"),
    (dict(layout="fields\0"), r"^layout='fields\\x00': holds a NUL"),
], ids=["field", "layout"])
def test_a_nul_in_a_source_option_names_that_option(tmp_path, options, message):
    rivers = tmp_path / "rivers.csv"
    rivers.write_text("HYRIV_ID,NEXT_DOWN\n10,0\n11,10\n")
    with pytest.raises(ValueError, match=message):
        marvot.open(str(rivers), **options)
