#!/usr/bin/env python3
"""nmea_replay run as a developer runs it: the year that places two-digit
years, given or not, the times of its objects, and the exit code and message
of each bad argument.

    nmea_replay_test.py PROGRAM
"""

import functools
import json
import os
import subprocess
import sys
import tempfile
import unittest

PROGRAM = sys.argv.pop(1)


def checksummed(body):
    return "$%s*%02X" % (body, functools.reduce(lambda a, c: a ^ ord(c), body, 0))


def rmc(time, date):
    return checksummed("GPRMC,%s,A,4807.038,N,01131.000,E,022.4,084.4,%s,003.1,W,D" % (time, date))


class NmeaReplayProgram(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.log = os.path.join(self.folder.name, "log.nmea")
        with open(self.log, "w", newline="") as f:
            f.write(rmc("020509.5", "230394") + "\r\n" + rmc("235959", "311268") + "\r\n")

    def tearDown(self):
        self.folder.cleanup()

    def run_program(self, *args):
        return subprocess.run([PROGRAM, *args], capture_output=True, text=True, timeout=60)

    def test_years_and_times_come_from_the_log(self):
        cases = [
            ("no year: the fixed rule", [], ["1994-03-23", "2068-12-31"]),
            ("the log's year", ["--year", "2080"], ["2094-03-23", "2068-12-31"]),
            ("an early log's year", ["--year", "1990"], ["1994-03-23", "1968-12-31"]),
        ]
        for what, args, dates in cases:
            with self.subTest(what):
                done = self.run_program(*args, self.log)
                self.assertEqual(done.returncode, 0, done.stderr)
                objects = [json.loads(line) for line in done.stdout.splitlines()]
                self.assertEqual([o["date"] for o in objects], dates)
                self.assertEqual([o["time"] for o in objects], ["02:05:09.5", "23:59:59"])
                self.assertIn("2 lines, 2 sentences, 0 AIS messages, 0 errors", done.stderr)

    def test_bad_arguments_are_named(self):
        missing = os.path.join(self.folder.name, "none.nmea")
        cases = [
            ("no file", [], 2, "usage: nmea_replay [--year YYYY] FILE"),
            ("a year without a file", ["--year", "2020"], 2, "usage: nmea_replay [--year YYYY] FILE"),
            ("--year without its year", ["--year"], 2, "usage: nmea_replay [--year YYYY] FILE"),
            ("a year that is no number", ["--year", "20x0", self.log], 2,
             'nmea_replay: --year needs a four-digit year, not "20x0"'),
            ("a two-digit year", ["--year", "94", self.log], 2, 'nmea_replay: --year needs a four-digit year, not "94"'),
            ("two files", [self.log, self.log], 2, "usage: nmea_replay [--year YYYY] FILE"),
            ("a file that is not there", [missing], 1, "nmea_replay: cannot open " + missing),
        ]
        for what, args, code, message in cases:
            with self.subTest(what):
                done = self.run_program(*args)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertEqual(done.stdout, "")
                self.assertEqual(done.stderr.strip(), message)


if __name__ == "__main__":
    unittest.main()
