#!/usr/bin/env python3
"""The twin rules and the chart names of tools/tidedb_world on small tables
of stations, the conversion check's own copy of the rules in step with
them, and the comparison of tcdb.py's reading with the package's reader.

    twins_test.py TOOLSDIR
"""

import os
import sys
import unittest

TOOLS = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../../tools/tidedb_world")
sys.path.insert(0, TOOLS)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import check_tidedb_world as check  # noqa: E402
import json  # noqa: E402

import names  # noqa: E402
import reader_check  # noqa: E402
import twins  # noqa: E402

# Metres as degrees of latitude.
M = 1 / 111195.0


def st(sid, name, north_metres=0.0, kind="TH", epoch=None, lat=21.3, lon=-157.86):
    return {"id": sid, "name": name, "type": kind, "latitude": lat + north_metres * M, "longitude": lon,
            "epoch": epoch}


class TwinRules(unittest.TestCase):
    def test_which_stations_are_left_out_for_which(self):
        cases = [
            ("TICON's analysis of a NOAA gauge beside NOAA's own",
             [st("noaa/1612340", "Honolulu"), st("ticon/honolulu-1612340-usa-noaa", "Honolulu", 300)],
             {"ticon/honolulu-1612340-usa-noaa": "noaa/1612340"}),
            ("the recovered historic record of a NOAA gauge, far from it",
             [st("noaa/8410140", "Eastport"), st("ticon/eastport_maine-8410140-usa-da_sat", "Eastport Maine", 5000)],
             {"ticon/eastport_maine-8410140-usa-da_sat": "noaa/8410140"}),
            ("the sea-level centre's records of one station: research quality, the record that ends last",
             [st("ticon/x-057-usa-uhslc_fd", "X", 0, epoch=("2000-01-01", "2025-01-01")),
              st("ticon/x-057a-usa-uhslc_rq", "X Hawaii", 400, epoch=("1877-06-21", "1892-07-13")),
              st("ticon/x-057b-usa-uhslc_rq", "X Hawaii", 3000, epoch=("2002-12-31", "2021-12-31"))],
             {"ticon/x-057-usa-uhslc_fd": "ticon/x-057b-usa-uhslc_rq",
              "ticon/x-057a-usa-uhslc_rq": "ticon/x-057b-usa-uhslc_rq"}),
            ("a sea-level centre record at an agency's gauge, under another name",
             [st("kartverket/HVG", "Honningsvåg"), st("ticon/honningsvag-801a-nor-uhslc_rq", "North Cape", 60)],
             {"ticon/honningsvag-801a-nor-uhslc_rq": "kartverket/HVG"}),
            ("the same name, accents and case aside, within a kilometre: the agency's record before a copy",
             [st("ticon/glckstadt-5970035-deu-wsv", "Glückstadt"), st("ticon/gluckstadt-glu-deu-cmems", "GLUCKSTADT", 900)],
             {"ticon/gluckstadt-glu-deu-cmems": "ticon/glckstadt-5970035-deu-wsv"}),
            ("the same name beyond a kilometre: two gauges",
             [st("ticon/a-1-deu-wsv", "Husum"), st("ticon/a-2-deu-bfg", "Husum", 1100)], {}),
            ("one name the other's first words, within 100 m; not beyond",
             [st("noaa/1619000", "Johnston Atoll"), st("ticon/johnston-052-usa-unam", "Johnston", 33),
              st("ticon/p-1-mex-unam_hist", "Puerto Angel", 0, lat=15.6),
              st("ticon/pr-17-mex-unam", "Puerto Angel Radar", 150, lat=15.6)],
             {"ticon/johnston-052-usa-unam": "noaa/1619000"}),
            ("two sensors of one provider's gauge under one code",
             [st("ticon/mazatlan_flotador-16-mex-unam", "Mazatlan Flotador"),
              st("ticon/mazatlan_radar-16-mex-unam", "Mazatlan Radar", 10)],
             {"ticon/mazatlan_radar-16-mex-unam": "ticon/mazatlan_flotador-16-mex-unam"}),
            ("two NOAA stations of one name at one spot are NOAA's two gauges",
             [st("noaa/8724369", "Sawyer Key"), st("noaa/8724370", "Sawyer Key", 0)], {}),
            ("TICON's analyses of two neighbouring NOAA gauges under one name keep both gauges",
             [st("noaa/8723170", "Miami Harbor Entrance"), st("noaa/8723178", "Government Cut", 580),
              st("ticon/miami_beach-8723170-usa-noaa", "Miami Beach"),
              st("ticon/miami_beach-8723178-usa-noaa", "Miami Beach", 580)],
             {"ticon/miami_beach-8723170-usa-noaa": "noaa/8723170",
              "ticon/miami_beach-8723178-usa-noaa": "noaa/8723178"}),
            ("the same name either side of the 180th meridian, 200 m apart: one place",
             [st("ticon/moala-5970035-fji-wsv", "Moala", lat=-18.57, lon=179.9991),
              st("ticon/moala-glu-fji-cmems", "MOALA", lat=-18.57, lon=-179.9990)],
             {"ticon/moala-glu-fji-cmems": "ticon/moala-5970035-fji-wsv"}),
            ("current stations are never twins",
             [st("noaa/ACT1", "Race", kind="CH"), st("noaa/ACT1@2", "Race", 0, kind="CS"),
              st("ticon/race-1-usa-usgs", "Race", 0)], {}),
        ]
        for what, records, expected in cases:
            with self.subTest(what):
                self.assertEqual(twins.choose(records), expected)
                # The check finds a twin among the records exactly where one was left out.
                shipped = [r for r in records if r["id"] not in expected and twins.is_tide(r)]
                for r in shipped:
                    for q in shipped:
                        if r["id"] < q["id"]:
                            self.assertIsNone(check.twin_rule(*[(x["id"], x["latitude"], x["longitude"], x["name"])
                                                                for x in (r, q)]), (r["id"], q["id"]))
                rows = [(x["id"], x["latitude"], x["longitude"], x["name"]) for x in records]
                for dropped, kept in expected.items():
                    d, k = next(r for r in records if r["id"] == dropped), next(r for r in records if r["id"] == kept)
                    # The check's search for near stations reaches every
                    # twin within a kilometre.
                    if twins.metres_between(d, k) <= twins.SAME_PLACE_METRES:
                        self.assertIn(tuple(sorted((dropped, kept))), check.near_ids(rows), (dropped, kept))
                    if twins.gauge_of(dropped) and twins.gauge_of(dropped)[0][0] == "noaa" or \
                            twins.metres_between(d, k) <= twins.SAME_PLACE_METRES:
                        self.assertIsNotNone(check.twin_rule(*[(x["id"], x["latitude"], x["longitude"], x["name"])
                                                               for x in (d, k)]), (dropped, kept))

    def test_the_package_marks_rank_after_the_agencies(self):
        records = [st("ticon/a-1-deu-wsv", "Alpha"), st("ticon/b-2-deu-bfg", "Beta", 5000)]
        # The marked duplicate goes; an agency's own analysis stays whatever the mark says.
        self.assertEqual(twins.choose(records, marked=[("ticon/a-1-deu-wsv", "ticon/b-2-deu-bfg")],
                                      flagged={"ticon/a-1-deu-wsv"}), {"ticon/a-1-deu-wsv": "ticon/b-2-deu-bfg"})
        records = [st("noaa/9461380", "Sweeper Cove"), st("ticon/adak-040-usa-uhslc_fd", "Adak", 5000)]
        self.assertEqual(twins.choose(records, marked=[("noaa/9461380", "ticon/adak-040-usa-uhslc_fd")],
                                      flagged={"noaa/9461380"}), {"ticon/adak-040-usa-uhslc_fd": "noaa/9461380"})
        # Two of NOAA's own that the package marks as one gauge: the one not
        # marked, and a harmonic station before a subordinate one.
        records = [st("noaa/8573777", "Saxis", kind="TS"), st("noaa/8633777", "Saxis", 5)]
        self.assertEqual(twins.choose(records, marked=[("noaa/8573777", "noaa/8633777")]),
                         {"noaa/8573777": "noaa/8633777"})
        self.assertEqual(twins.choose(records), {})


class ChartNames(unittest.TestCase):
    def test_run_together_ids_are_read_back_into_words(self):
        vocab = names.vocabulary([
            {"id": "ticon/x-1-deu-bfg", "name": "Cuxhaven Steubenhoft", "places": ["Bay of Kiel", "Glueckstadt"]},
            {"id": "ticon/ltkiel-9610050-deu-wsv", "name": "Ltkiel", "places": []},
        ])
        cases = [
            ("ticon/ltkiel-9610050-deu-wsv", "Ltkiel", "LT Kiel"),
            ("ticon/nokkielaussen-5650068-deu-wsv", "Nokkielaussen", "NOK Kiel Außen"),
            ("ticon/glckstadt-5970035-deu-wsv", "Glckstadt", "Glückstadt"),
            ("ticon/kielhafen-1-deu-wsv", "Kielhafen", "Kiel Hafen"),
            # Not every piece known: the package's name.
            ("ticon/bakea-9510063-deu-wsv", "Bakea", "Bakea"),
            # Another provider's single word is a name.
            ("ticon/kielhafen-kie-deu-cmems", "Kielhafen", "Kielhafen"),
            # A name that is not the id.
            ("ticon/kiel-1-deu-wsv", "Kiel Lighthouse", "Kiel Lighthouse"),
            ("noaa/1612340", "Honolulu", "Honolulu"),
        ]
        for sid, name, shown in cases:
            with self.subTest(sid):
                self.assertEqual(names.chart_name({"id": sid, "name": name}, vocab), shown)


def fort_point_read():
    """Fort Point as tcdb.py reads it."""
    return {"id": "noaa/PCT0261", "name": "Fort Point", "current": True, "subordinate": True,
            "latitude": 37.80917, "longitude": -122.48283, "timezone": "America/Los_Angeles", "countryCode": "US",
            "license": {"commercial": True}, "harmonics": [],
            "currentData": {"floodDir": 44.0, "ebbDir": 335.0, "mean": 0.0,
                            "offsets": {"reference": "noaa/SFB1201", "floodBegins": -130, "maxFlood": -41,
                                        "ebbBegins": 62, "maxEbb": 20, "ratioFlood": 0.6, "ratioEbb": 0.2}}}


# Fort Point as the package's own reader gives it (package_reader.mjs).
FORT_POINT_PACKAGE = {
    "id": "noaa/PCT0261", "name": "Fort Point", "kind": "current", "type": "subordinate", "latitude": 37.80917,
    "longitude": -122.48283, "timezone": "America/Los_Angeles", "country_code": "US", "commercial_use": True,
    "current": {"flood_direction": 44, "ebb_direction": 335, "mean_flow": None,
                "offsets": {"reference": "noaa/SFB1201", "slack_before_flood": -130, "slack_before_ebb": 62,
                            "flood_time": -41, "ebb_time": 20, "flood_speed_ratio": 0.6000000238418579,
                            "ebb_speed_ratio": 0.20000000298023224}}}


class ReaderCheck(unittest.TestCase):
    def test_a_field_read_from_the_wrong_place_is_named(self):
        def swapped(s):
            o = s["currentData"]["offsets"]
            o["maxFlood"], o["ebbBegins"] = o["ebbBegins"], o["maxFlood"]

        def north_lost(s):
            s["currentData"]["floodDir"] = None

        def fixed_as_ratio(s):
            s.update({"current": False, "subordinate": True, "currentData": None,
                      "tideOffsets": {"reference": "noaa/9414290", "timeHigh": 10, "timeLow": 20, "fixed": False,
                                      "heightHigh": 0.3, "heightLow": -0.1}})

        tide = dict(FORT_POINT_PACKAGE, kind="tide", current=None,
                    offsets={"reference": "noaa/9414290", "time": {"high": 10, "low": 20},
                             "height": {"high": 0.3, "low": -0.1, "type": "fixed"}})
        del tide["current"]
        cases = [
            ("the same values", None, FORT_POINT_PACKAGE, {}),
            ("maximum flood and slack before ebb swapped", swapped, FORT_POINT_PACKAGE,
             {"current.offsets.flood_time": 1, "current.offsets.slack_before_ebb": 1}),
            ("a flood due north read as none", north_lost, dict(FORT_POINT_PACKAGE, current=dict(
                FORT_POINT_PACKAGE["current"], flood_direction=0)), {"current.flood_direction": 1}),
            ("fixed height offsets read as ratios", fixed_as_ratio, tide, {"offsets.height.type": 1}),
        ]
        for what, change, package, differences in cases:
            with self.subTest(what):
                ours = fort_point_read()
                if change:
                    change(ours)
                n, counts, first = reader_check.compare({ours["id"]: ours}, [json.dumps(package)])
                self.assertEqual(n, 1)
                self.assertEqual(counts, differences, first)

    def test_a_station_on_one_side_only_is_named(self):
        n, counts, first = reader_check.compare({"noaa/X": fort_point_read()}, [json.dumps(FORT_POINT_PACKAGE)])
        self.assertEqual(counts, {"id": 2})
        self.assertEqual(sorted(d["station"] for d in first), ["noaa/PCT0261", "noaa/X"])


if __name__ == "__main__":
    unittest.main()
