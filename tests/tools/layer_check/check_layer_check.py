#!/usr/bin/env python3
"""Tests of the layering check (tools/layer_check/layer_check.py).

    check_layer_check.py SOURCE_DIR PART_MANIFEST

- The tree itself, with the manifest CMake wrote for it, passes; the same
  tree with an "app/" include planted in a qtapi file (in either include
  form), an engine internal planted in an overlay, in the object query
  (which names engine/chart) or in the server access (which names
  engine/storage), the map widget planted in the track model, or a test
  including a header of a library its program does not link, fails, naming
  the file and line.
- A test library built from copies of a part's sources in a folder of the
  build (an earlier commit's engine) stands for that part, once linked.
- A small fixture tree (tests/data/layer_check/tree, written by hand with its
  manifest in the form CMake writes) passes, and a table of faults planted
  in copies of it each give their problem with the file and line: an include
  up the ladder (in either form), an engine floor the floor does not name, a
  floor reached through a floor it names (a named floor grants itself only),
  an allowance nothing uses, a link up the ladder, an INTERFACE link that
  closes a cycle, an upward include in an included .inl file, one found
  through an extra include folder, one in a subfolder of a floor, a test
  including a header of a part it does not link, a cycle of floors, a cycle
  of two parts on one floor, a header that belongs to no part, a floor the
  table does not name, a table that runs in a circle, names what is not
  there or holds a "part" line; bad inputs exit 2 with a message.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = None
MANIFEST = None
HERE = os.path.dirname(os.path.abspath(__file__))


def tool():
    return os.path.join(SOURCE, "tools", "layer_check", "layer_check.py")


def run_check(root, parts, table=None):
    command = [sys.executable, tool(), "--root", root, "--parts", parts]
    if table:
        command += ["--table", table]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300)
    report = json.loads(done.stdout) if done.returncode in (0, 1) else None
    return done.returncode, report, done.stderr


def append_line(path, text):
    """Appends a line and returns its number."""
    with open(path, encoding="utf-8") as handle:
        lines = handle.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    lines.append(text)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write("\n".join(lines) + "\n")
    return len(lines)


class RealTree(unittest.TestCase):
    def test_tree_passes(self):
        code, report, errors = run_check(SOURCE, MANIFEST)
        self.assertEqual(code, 0, errors + json.dumps(report and report["problems"], indent=1))
        self.assertTrue(report["ok"])
        self.assertEqual(report["problems"], [])
        # It did look at the tree: every area's files, their includes and the
        # parts' links.
        self.assertGreater(report["files"], 500)
        self.assertGreater(report["includes"], 2000)
        self.assertGreater(report["links"], 100)
        self.assertGreater(report["parts"], 40)

    def test_planted_includes_fail_with_file_and_line(self):
        # (file, planted line, floors, header): an app header in the map API in
        # either include form, and an engine internal in an overlay, which sees
        # the engine only through its shared types and the map API.
        cases = [
            ("qtapi/qnav_types.cpp", '#include "app/core/app_options.hpp"', ("qtapi", "app/core"),
             "app/core/app_options.hpp"),
            ("qtapi/qnav_types.cpp", "#include <app/core/app_options.hpp>", ("qtapi", "app/core"),
             "app/core/app_options.hpp"),
            ("app/overlays/anchor_alarm_overlay.cpp", '#include "engine/gl/context.hpp"', ("app/overlays", "engine/gl"),
             "engine/gl/context.hpp"),
            ("app/overlays/anchor_alarm_overlay.cpp", "#include <engine/gl/context.hpp>",
             ("app/overlays", "engine/gl"), "engine/gl/context.hpp"),
            # A floor that names an engine floor sees that floor only.
            ("app/objquery/feature_icon.cpp", '#include "engine/gl/context.hpp"', ("app/objquery", "engine/gl"),
             "engine/gl/context.hpp"),
            ("app/net/chart_files.cpp", '#include "engine/util/log.hpp"', ("app/net", "engine/util"),
             "engine/util/log.hpp"),
            # The track model stands below the map widget.
            ("app/tracks/editable_route.cpp", '#include "app/shell/map_window.hpp"', ("app/tracks", "app/shell"),
             "app/shell/map_window.hpp"),
        ]
        with tempfile.TemporaryDirectory() as temp:
            for area in ("engine", "qtapi", "app", "tides", "launcher", "cmake", "tests"):
                shutil.copytree(os.path.join(SOURCE, area), os.path.join(temp, area),
                                ignore=shutil.ignore_patterns("data") if area == "tests" else None)
            for file_name, text, floors, header in cases:
                with self.subTest(text=text, file=file_name):
                    path = os.path.join(temp, file_name)
                    with open(path, encoding="utf-8") as handle:
                        original = handle.read()
                    line = append_line(path, text)
                    try:
                        code, report, errors = run_check(temp, MANIFEST)
                    finally:
                        with open(path, "w", encoding="utf-8") as handle:
                            handle.write(original)
                    self.assertEqual(code, 1, errors)
                    self.assertFalse(report["ok"])
                    self.assertEqual(len(report["problems"]), 1, json.dumps(report["problems"], indent=1))
                    problem = report["problems"][0]
                    self.assertEqual(problem["kind"], "include")
                    self.assertEqual((problem["file"], problem["line"]), (file_name, line))
                    self.assertEqual((problem["from"], problem["to"]), floors)
                    self.assertEqual(problem["header"], header)
                    self.assertIn("%s:%d:" % (file_name, line), problem["message"])
            # A test program is held to the libraries it links: the tessellation
            # test links the tessellator and the shared types, not the settings.
            file_name = "tests/engine/tessellate/triangulate_test.cpp"
            path = os.path.join(temp, file_name)
            line = append_line(path, '#include "app/core/app_options.hpp"')
            code, report, errors = run_check(temp, MANIFEST)
            self.assertEqual(code, 1, errors)
            self.assertEqual([(p["kind"], p["file"], p["line"], p["program"], p["part"]) for p in report["problems"]],
                             [("test include", file_name, line, "engine_tessellate_test", "app_core")],
                             json.dumps(report["problems"], indent=1))


class FixtureTree(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.temp.name, "tree")
        shutil.copytree(os.path.join(SOURCE, "tests", "data", "layer_check", "tree"), self.root)
        self.parts = os.path.join(self.root, "parts.json")

    def tearDown(self):
        self.temp.cleanup()

    def path(self, name):
        return os.path.join(self.root, name)

    def add_link(self, part, used):
        with open(self.parts, encoding="utf-8") as handle:
            manifest = json.load(handle)
        for target in manifest["targets"]:
            if target["name"] == part:
                target["links"].append(used)
        with open(self.parts, "w", encoding="utf-8") as handle:
            json.dump(manifest, handle)

    def add_part(self, name, folder, sources, links):
        with open(self.parts, encoding="utf-8") as handle:
            manifest = json.load(handle)
        manifest["targets"].append({"name": name, "type": "STATIC_LIBRARY", "folder": folder,
                                    "sources": sources, "links": links})
        with open(self.parts, "w", encoding="utf-8") as handle:
            json.dump(manifest, handle)

    def replace(self, name, old, new):
        with open(self.path(name), encoding="utf-8") as handle:
            text = handle.read()
        self.assertIn(old, text)
        with open(self.path(name), "w", encoding="utf-8") as handle:
            handle.write(text.replace(old, new, 1))

    # Each fault: what it plants, and the problems it must give as
    # (kind, file, line, text in the message); line None: any.
    def plant_include_up(self):
        line = append_line(self.path("qtapi/map.cpp"), '#include "app/shell/window.hpp"')
        return [("include", "qtapi/map.cpp", line, "qtapi (qov_api) may not use app/shell (app_shell)"),
                ("part cycle", None, None, "app_shell -> qov_api -> app_shell"),
                ("floor cycle", None, None, "app/shell -> qtapi -> app/shell (app/shell/window.hpp:4; qtapi/map.cpp:%d)"
                 % line)]

    def plant_angle_include_up(self):
        line = append_line(self.path("qtapi/map.cpp"), "#include <app/shell/window.hpp>")
        return [("include", "qtapi/map.cpp", line, "qtapi (qov_api) may not use app/shell (app_shell)"),
                ("part cycle", None, None, "app_shell -> qov_api -> app_shell"),
                ("floor cycle", None, None, "app/shell -> qtapi -> app/shell")]

    def plant_unnamed_engine_floor(self):
        # feature_a stands on the map API, which may use engine/util; feature_a
        # names no engine floor.
        line = append_line(self.path("app/feature_a/a.cpp"), '#include "engine/util/log.hpp"')
        return [("include", "app/feature_a/a.cpp", line, "app/feature_a (app_a) may not use engine/util (navgl_util)")]

    def plant_floor_below_a_named_floor(self):
        # feature_a names feature_b, which names the shell: a named floor grants
        # itself, not what it stands on.
        line = append_line(self.path("app/feature_a/a.cpp"), '#include "app/shell/window.hpp"')
        return [("include", "app/feature_a/a.cpp", line, "app/feature_a (app_a) may not use app/shell (app_shell)")]

    def plant_unused_allowance(self):
        self.replace("cmake/layers.txt", "app/feature_a: app/feature_b", "app/feature_a: app/feature_b app/core")
        return [("unused", "cmake/layers.txt", 8, "app/feature_a may use app/core, but no include or link of it does")]

    def plant_interface_link_cycle(self):
        # A link that the base hands on to whoever links it, as CMake's
        # INTERFACE keyword makes it; the manifest lists it among the links.
        line = append_line(self.path("engine/base/CMakeLists.txt"), "target_link_libraries(navgl_base INTERFACE qov_api)")
        self.add_link("navgl_base", "qov_api")
        return [("link", "engine/base/CMakeLists.txt", line, "engine/base (navgl_base) may not use qtapi (qov_api)"),
                ("part cycle", None, None, "navgl_base -> qov_api -> navgl_base"),
                ("floor cycle", None, None, "engine/base -> qtapi -> engine/base")]

    def plant_include_in_inl_file(self):
        with open(self.path("engine/util/log.inl"), "w", encoding="utf-8") as handle:
            handle.write('// Inline bodies of the log.\n#include "app/core/settings.hpp"\n')
        append_line(self.path("engine/util/log.hpp"), '#include "engine/util/log.inl"')
        return [("include", "engine/util/log.inl", 2, "engine/util (navgl_util) may not use app/core (app_core)")]

    def plant_include_through_extra_folder(self):
        with open(self.parts, encoding="utf-8") as handle:
            manifest = json.load(handle)
        for target in manifest["targets"]:
            if target["name"] == "app_core":
                target["include_dirs"].append("app/feature_a")
        with open(self.parts, "w", encoding="utf-8") as handle:
            json.dump(manifest, handle)
        line = append_line(self.path("app/core/settings.cpp"), '#include "a.hpp"')
        return [("include", "app/core/settings.cpp", line, "app/core (app_core) may not use app/feature_a (app_a)"),
                ("part cycle", None, None, "app_a -> app_b_screens -> app_b -> app_shell -> app_core -> app_a"),
                ("floor cycle", None, None, "app/core -> app/feature_a -> app/feature_b -> app/shell -> app/core")]

    def plant_include_in_subfolder(self):
        line = append_line(self.path("app/shell/host/host.hpp"), '#include "app/feature_b/b.hpp"')
        return [("include", "app/shell/host/host.hpp", line, "app/shell (app_shell) may not use app/feature_b (app_b)"),
                ("part cycle", None, None, "app_b -> app_shell -> app_b"),
                ("floor cycle", None, None, "app/feature_b -> app/shell -> app/feature_b")]

    def plant_test_include_of_unlinked_part(self):
        # b_test links app_b (and what it stands on), not feature_a; its own
        # fixture header is read as part of it.
        line = append_line(self.path("tests/feature_b/b_fixture.hpp"), '#include "app/feature_a/a.hpp"')
        return [("test include", "tests/feature_b/b_fixture.hpp", line,
                 "b_test includes app/feature_a/a.hpp of app_a, which it does not link")]

    def plant_link_up(self):
        self.replace("engine/util/CMakeLists.txt", "  DEPS navgl_base)", "  DEPS navgl_base\n       qov_api)")
        self.add_link("navgl_util", "qov_api")
        return [("link", "engine/util/CMakeLists.txt", 4, "engine/util (navgl_util) may not use qtapi (qov_api)"),
                ("part cycle", None, None, "navgl_util -> qov_api -> navgl_util"),
                ("floor cycle", None, None, "engine/util -> qtapi -> engine/util")]

    def plant_floor_cycle(self):
        # feature_a may use feature_b; feature_b includes feature_a back.
        line = append_line(self.path("app/feature_b/b_screen.cpp"), '#include "app/feature_a/a.hpp"')
        return [("include", "app/feature_b/b_screen.cpp", line,
                 "app/feature_b (app_b_screens) may not use app/feature_a (app_a)"),
                ("part cycle", None, None, "app_a -> app_b_screens -> app_a"),
                ("floor cycle", None, None, "app/feature_a -> app/feature_b -> app/feature_a")]

    def plant_part_cycle_on_one_floor(self):
        # Two parts of one floor may use each other's headers, but not both ways.
        line = append_line(self.path("app/feature_b/b.cpp"), '#include "app/feature_b/b_screen.hpp"')
        return [("part cycle", "app/feature_b/b.cpp", line, "app_b -> app_b_screens -> app_b")]

    def plant_header_of_no_part(self):
        with open(self.path("app/feature_b/shared.hpp"), "w", encoding="utf-8") as handle:
            handle.write("#pragma once\n")
        return [("owner", "app/feature_b/shared.hpp", 0, "app/feature_b makes app_b, app_b_screens")]

    def plant_floor_not_in_table(self):
        os.makedirs(self.path("app/feature_c"))
        with open(self.path("app/feature_c/c.cpp"), "w", encoding="utf-8") as handle:
            handle.write('#include "app/core/settings.hpp"\n')
        with open(self.path("app/feature_c/CMakeLists.txt"), "w", encoding="utf-8") as handle:
            handle.write("# A library outside every floor.\nqov_library(NAME app_c\n  SOURCES c.cpp\n  DEPS app_core)\n")
        self.add_part("app_c", "app/feature_c", ["app/feature_c/c.cpp"], ["app_core"])
        return [("floor", "app/feature_c/CMakeLists.txt", 2, "app_c stands in app/feature_c, which is on no floor of the table"),
                ("include", "app/feature_c/c.cpp", 1, "app/feature_c (app_c) may not use app/core (app_core)"),
                ("link", "app/feature_c/CMakeLists.txt", 4, "app/feature_c (app_c) may not use app/core (app_core)")]

    def plant_table_circle(self):
        self.replace("cmake/layers.txt", "app/core: engine/base", "app/core: engine/base app/feature_a")
        return [("table", "cmake/layers.txt", 5, "the table runs in a circle: "
                 "app/core -> app/feature_a -> app/feature_b -> app/shell -> app/core"),
                ("unused", "cmake/layers.txt", 5, "app/core may use app/feature_a, but no include or link of it does")]

    def plant_unknown_names_in_table(self):
        line = append_line(self.path("cmake/layers.txt"), "app/gone: app/nowhere")
        return [("table", "cmake/layers.txt", line, "app/gone may use app/nowhere, which is no floor of the table"),
                ("table", "cmake/layers.txt", line, "floor app/gone of the table holds no part")]

    def plant_part_line(self):
        # Libraries stand on the floor of their folder; the table places none.
        line = append_line(self.path("cmake/layers.txt"), "part app_files: app/shell")
        return [("table", "cmake/layers.txt", line, 'not "FLOOR: FLOORS"')]

    def plant_floor_without_part(self):
        line = append_line(self.path("cmake/layers.txt"), "app/gone: app/core")
        return [("table", "cmake/layers.txt", line, "floor app/gone of the table holds no part")]

    def test_fixture_passes(self):
        code, report, errors = run_check(self.root, self.parts)
        self.assertEqual(code, 0, errors + json.dumps(report and report["problems"], indent=1))
        self.assertEqual(report["problems"], [])
        self.assertEqual((report["files"], report["parts"], report["floors"], report["tests"]), (20, 10, 8, 1))

    def test_planted_faults_are_named(self):
        faults = [self.plant_include_up, self.plant_angle_include_up, self.plant_unnamed_engine_floor,
                  self.plant_floor_below_a_named_floor, self.plant_unused_allowance,
                  self.plant_link_up, self.plant_interface_link_cycle, self.plant_include_in_inl_file,
                  self.plant_include_through_extra_folder, self.plant_include_in_subfolder,
                  self.plant_test_include_of_unlinked_part, self.plant_floor_cycle,
                  self.plant_part_cycle_on_one_floor, self.plant_header_of_no_part, self.plant_floor_not_in_table,
                  self.plant_table_circle, self.plant_unknown_names_in_table, self.plant_part_line,
                  self.plant_floor_without_part]
        for plant in faults:
            with self.subTest(plant.__name__):
                self.tearDown()
                self.setUp()
                expected = plant()
                code, report, errors = run_check(self.root, self.parts)
                self.assertEqual(code, 1, errors)
                self.assertFalse(report["ok"])
                problems = report["problems"]
                shown = json.dumps(problems, indent=1)
                for kind, file_name, line, text in expected:
                    matches = [p for p in problems if p["kind"] == kind and
                               (file_name is None or p["file"] == file_name) and
                               (line is None or p["line"] == line) and
                               (text is None or text in p["message"])]
                    self.assertTrue(matches, "%s: no %s problem at %s:%s with %r in\n%s"
                                    % (plant.__name__, kind, file_name, line, text, shown))
                self.assertEqual(len(problems), len(expected), "%s: %s" % (plant.__name__, shown))
        # Nothing of that stayed behind: the fixture still passes.
        self.tearDown()
        self.setUp()
        self.test_fixture_passes()

    def test_a_copy_built_outside_the_tree_stands_for_the_part_it_copies(self):
        # b_test includes feature_a's header, of a library that the build makes
        # from a copy of feature_a's source in a folder of its own (an earlier
        # commit's, which a benchmark measures against): linked, the copy
        # stands for app_a; unlinked, or a copy of no file of the tree, not.
        line = append_line(self.path("tests/feature_b/b_test.cpp"), '#include "app/feature_a/a.hpp"')
        unlinked = [("test include", "tests/feature_b/b_test.cpp", line, "b_test", "app_a")]
        self.add_part("a_before", "tests/feature_b", ["../build/tests/feature_b/app_before/app/feature_a/a.cpp"], [])
        self.add_part("gone_before", "tests/feature_b", ["../build/tests/feature_b/app_before/app/feature_a/gone.cpp"], [])
        for link, problems in ((None, unlinked), ("gone_before", unlinked), ("a_before", [])):
            with self.subTest(link):
                if link:
                    self.add_link("b_test", link)
                code, report, errors = run_check(self.root, self.parts)
                self.assertEqual(code, 1 if problems else 0, errors)
                self.assertEqual([(p["kind"], p["file"], p["line"], p["program"], p["part"])
                                  for p in report["problems"]], problems, json.dumps(report["problems"], indent=1))

    def test_uses_are_the_exact_table_lines(self):
        # --uses measures what each floor uses: for the fixture, its own table;
        # a planted include shows up in its floor's list.
        def uses():
            done = subprocess.run([sys.executable, tool(), "--root", self.root, "--parts", self.parts, "--uses"],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr)
            return json.loads(done.stdout)["uses"]
        table = {}
        with open(self.path("cmake/layers.txt"), encoding="utf-8") as handle:
            for line in handle:
                line = line.split("#", 1)[0].strip()
                if line:
                    head, _, rest = line.partition(":")
                    table[head.strip()] = rest.split()
        self.assertEqual(uses(), table)
        append_line(self.path("app/feature_a/a.cpp"), '#include "app/core/settings.hpp"')
        self.assertEqual(uses()["app/feature_a"], ["app/core", "app/feature_b"])

    def test_bad_inputs_exit_2_naming_them(self):
        missing = os.path.join(self.root, "no_parts.json")
        cases = [
            (["--root", self.root, "--parts", missing], "cannot read the part manifest %s" % missing),
            (["--root", os.path.join(self.root, "nowhere"), "--parts", self.parts], "--root"),
            (["--root", self.root, "--parts", self.parts, "--table", os.path.join(self.root, "none.txt")],
             "cannot read the table"),
        ]
        not_json = os.path.join(self.root, "broken.json")
        with open(not_json, "w", encoding="utf-8") as handle:
            handle.write('{"targets": [')
        cases.append((["--root", self.root, "--parts", not_json], "is not JSON"))
        empty = os.path.join(self.root, "empty.json")
        with open(empty, "w", encoding="utf-8") as handle:
            handle.write('{"targets": []}')
        cases.append((["--root", self.root, "--parts", empty], "lists no targets"))
        for arguments, text in cases:
            with self.subTest(text):
                done = subprocess.run([sys.executable, tool()] + arguments, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, text=True, timeout=60)
                self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
                self.assertIn(text, done.stderr)
                self.assertEqual(done.stdout, "")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print("usage: check_layer_check.py SOURCE_DIR PART_MANIFEST", file=sys.stderr)
        sys.exit(2)
    SOURCE, MANIFEST = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v"])
