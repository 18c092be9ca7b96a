#!/usr/bin/env python3
"""Checks the layers of the tree: which code may use which.

    layer_check.py --root DIR --parts FILE [--table FILE] [--uses]

--root is the source tree, --parts the part manifest CMake writes at
configure time (qov_parts.json in the build folder: every library and
program of engine/, qtapi/, app/, tides/, launcher/ and tests/ with the
folder of its CMakeLists.txt, its sources, its links, both those it makes
itself and those it hands on, and its include folders inside the tree),
--table the table of floors (default ROOT/cmake/layers.txt).

Every file of engine/, qtapi/, app/, tides/ and launcher/ belongs to one
part: the library or program that lists it among its sources, or, for a
header, the one that lists the source file of the same name beside it, or
else the only one made in its folder or the nearest folder above. Every
part stands on a floor: the floor of the table that holds the folder of its
sources (a subfolder belongs to the floor above it). A table line
"FLOOR: A B" lets the floor's files include A's and B's headers and its
libraries link A's and B's, and nothing more: a named floor grants itself,
not what it may use in turn.

Each #include that names a file of the tree (quoted: beside the including
file, in one of the part's include folders or from the source root; in
angle brackets: in an include folder or from the source root), whatever the
file's suffix, and each link of a part to another is an edge between two
parts. Included files are read in turn. The check fails on

- an edge from one floor to another that the table does not allow (named by
  the file and line of the #include, or of the link in its CMakeLists.txt);
- an allowance of the table that no include and no link uses (at its line);
- an include of a file of the tree outside those five folders and tests/;
- a cycle among the parts, and a cycle among the floors;
- a file that belongs to no part, a part on no floor of the table (at the
  line of its CMakeLists.txt that makes it), and a table that names an
  unknown floor, holds a floor without parts or runs in a circle (at the
  table's line);
- a test program (or test library) under tests/ that includes a header of
  a part it does not link, directly or through the parts it links; the
  headers of tests/ that no test library makes are read as the including
  program's own.

Prints one JSON document: {"ok", "files", "includes", "links", "parts",
"floors", "tests", "problems": [...]}, each problem with its "kind", a
"message" and the file and line where there is one. Exits 0 when there is
no problem, 1 when there is any, 2 when an argument or input cannot be read.
With --uses it prints instead {"uses": {FLOOR: [FLOORS]}}: for every floor
that holds a part, the floors its includes and links do use (in the
table's order), which is what an exact table line of it names; it exits 0
unless an input cannot be read.
"""
import argparse
import collections
import json
import os
import re
import sys

AREAS = ("engine", "qtapi", "app", "tides", "launcher")
TESTS = "tests"
CODE_SUFFIXES = (".cpp", ".cc", ".c", ".hpp", ".hh", ".h", ".inc", ".inl", ".def", ".ipp")
SOURCE_SUFFIXES = (".cpp", ".cc", ".c")
# Both forms: every part has the source root among its include folders, so
# <app/...> reaches a file of the tree as surely as "app/...".
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
# The conditions a test's includes are read under: "#ifdef NAME", "#ifndef
# NAME" and "#if defined(NAME)" against the names its program is compiled
# with; any other condition counts as met.
CONDITION = re.compile(r'^\s*#\s*(ifdef|ifndef|if|elif|else|endif)\b\s*(.*)')
DEFINED = re.compile(r'^(?:defined\s*\(\s*(\w+)\s*\)|defined\s+(\w+))\s*(?://.*)?$')


class InputError(Exception):
    pass


def in_areas(path):
    return path.split("/", 1)[0] in AREAS


def read_table(path, shown):
    """Returns (floors: {floor: (line, [used floors])}, problems); problems name
    the table as `shown`."""
    floors = collections.OrderedDict()
    problems = []
    try:
        with open(path, encoding="utf-8") as handle:
            lines = handle.readlines()
    except OSError as error:
        raise InputError("cannot read the table %s: %s" % (path, error.strerror))
    for number, text in enumerate(lines, 1):
        text = text.split("#", 1)[0].strip()
        if not text:
            continue
        where = {"file": shown, "line": number}
        head, sep, rest = text.partition(":")
        head = head.strip()
        if not sep or not head or len(head.split()) != 1:
            problems.append(dict(where, kind="table", message="%s:%d: not \"FLOOR: FLOORS\""
                                 % (shown, number)))
            continue
        words = []
        for word in rest.split():
            if word in words:
                problems.append(dict(where, kind="table", message="%s:%d: %s names %s twice"
                                     % (shown, number, head, word)))
            elif word == head:
                problems.append(dict(where, kind="table", message="%s:%d: %s names itself"
                                     % (shown, number, head)))
            else:
                words.append(word)
        if head in floors:
            problems.append(dict(where, kind="table", message="%s:%d: floor %s named twice"
                                 % (shown, number, head)))
            continue
        floors[head] = (number, words)
    return floors, problems


def common_folder(paths):
    folders = [os.path.dirname(path) for path in paths]
    return os.path.commonpath(folders) if folders else ""


def strongly_connected(nodes, edges):
    """Tarjan's algorithm, iterative; returns the components of more than one node."""
    index = {}
    low = {}
    stack = []
    on_stack = set()
    components = []
    counter = [0]
    for start in sorted(nodes):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    components.append(sorted(component))
    return components


def one_cycle(component, edges):
    """A shortest circle through the first node of a strongly connected component."""
    members = set(component)
    start = component[0]
    previous = {start: None}
    queue = collections.deque([start])
    while queue:
        node = queue.popleft()
        for child in sorted(edges.get(node, ())):
            if child not in members:
                continue
            if child == start:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                path.reverse()
                return path + [start]
            if child not in previous:
                previous[child] = node
                queue.append(child)
    return component + [start]


class Checker:
    def __init__(self, root, parts_path, table_path):
        self.root = os.path.abspath(root)
        self.problems = []
        self.parts = {}          # name -> {"type", "folder", "sources", "links", "include_dirs", ...}
        self.owner = {}          # file of the areas -> part
        self.files = []
        self.lines_of = {}       # file -> [(line, resolved header)] of its includes of the tree
        self.read_parts(parts_path)
        shown = os.path.relpath(os.path.abspath(table_path), self.root)
        self.table_path = table_path if shown.startswith("..") else shown.replace(os.sep, "/")
        self.floors, table_problems = read_table(table_path, self.table_path)
        self.problems.extend(table_problems)
        self.list_lines = {}

    # --- inputs -----------------------------------------------------------
    def read_parts(self, path):
        try:
            with open(path, encoding="utf-8") as handle:
                manifest = json.load(handle)
        except OSError as error:
            raise InputError("cannot read the part manifest %s: %s" % (path, error.strerror))
        except ValueError as error:
            raise InputError("the part manifest %s is not JSON: %s" % (path, error))
        targets = manifest.get("targets") if isinstance(manifest, dict) else None
        if not isinstance(targets, list) or not targets:
            raise InputError("the part manifest %s lists no targets" % path)
        for target in targets:
            try:
                name = target["name"]
                part = {"type": target.get("type", ""), "folder": target["folder"],
                        "sources": [os.path.normpath(s).replace(os.sep, "/") for s in target["sources"]],
                        "links": list(target["links"]),
                        "include_dirs": [self.tree_folder(f) for f in target.get("include_dirs", [])],
                        "interface_include_dirs": [self.tree_folder(f)
                                                   for f in target.get("interface_include_dirs", [])],
                        "definitions": set(target.get("definitions", []))}
            except (KeyError, TypeError, AttributeError):
                raise InputError("the part manifest %s has an entry without name, folder, "
                                 "sources and links: %r" % (path, target))
            self.parts[name] = part

    @staticmethod
    def tree_folder(folder):
        folder = os.path.normpath(folder).replace(os.sep, "/") if folder else ""
        return "" if folder == "." else folder

    def is_test(self, part):
        folder = self.parts[part]["folder"]
        return folder == TESTS or folder.startswith(TESTS + "/")

    def list_file_line(self, part, used=None):
        """The line of the CMakeLists.txt that makes `part` on which it names `used`:
        in the call that makes it, else in a target_link_libraries call for it;
        else (or without `used`) the line of the call that makes it (0 when there
        is none)."""
        list_file = self.parts[part]["folder"] + "/CMakeLists.txt"
        if list_file not in self.list_lines:
            try:
                with open(os.path.join(self.root, list_file), encoding="utf-8") as handle:
                    self.list_lines[list_file] = [line.split("#", 1)[0] for line in handle.read().split("\n")]
            except OSError:
                self.list_lines[list_file] = []
        lines = self.list_lines[list_file]
        word = r"(?<![\w:-])%s(?![\w:-])"
        used_word = re.compile(word % re.escape(used)) if used else None
        part_word = re.compile(word % re.escape(part))
        call = re.compile(r"\b(qov_library|qov_test|add_library|add_executable|target_link_libraries)\s*\(")
        made_at = 0
        number = 0
        while number < len(lines):
            match = call.search(lines[number])
            if not match:
                number += 1
                continue
            # The call's lines, up to its closing parenthesis.
            first = number
            depth = 0
            text_lines = []
            while number < len(lines):
                text = lines[number] if number > first else lines[number][match.start():]
                text_lines.append((number, text))
                depth += text.count("(") - text.count(")")
                number += 1
                if depth <= 0:
                    break
            names_part = any(part_word.search(text) for _, text in text_lines[:2])
            if not names_part:
                continue
            if match.group(1) != "target_link_libraries" and not made_at:
                made_at = first + 1
            if used_word is None:
                continue
            for at, text in text_lines:
                if used_word.search(text):
                    return list_file, at + 1
        return list_file, made_at

    # --- ownership --------------------------------------------------------
    def assign_owners(self):
        self.listed = collections.defaultdict(list)
        self.made_in = collections.defaultdict(list)
        for name, part in self.parts.items():
            if self.is_test(name):
                continue
            for source in part["sources"]:
                self.listed[source].append(name)
            self.made_in[part["folder"]].append(name)
        for area in AREAS:
            top = os.path.join(self.root, area)
            for folder, dirs, names in os.walk(top):
                dirs.sort()
                for file_name in sorted(names):
                    if file_name.endswith(CODE_SUFFIXES):
                        path = os.path.relpath(os.path.join(folder, file_name), self.root)
                        self.files.append(path.replace(os.sep, "/"))
        for path in self.files:
            self.assign_owner(path)

    def assign_owner(self, path):
        owners = self.listed.get(path)
        if owners:
            if len(set(owners)) > 1:
                self.problems.append({"kind": "owner", "file": path, "line": 0,
                                      "message": "%s is listed by %s" % (path, ", ".join(sorted(set(owners))))})
            self.owner[path] = owners[0]
            return
        stem = os.path.splitext(path)[0]
        beside = [self.listed[stem + suffix][0] for suffix in SOURCE_SUFFIXES if stem + suffix in self.listed]
        if beside:
            self.owner[path] = beside[0]
            return
        folder = os.path.dirname(path)
        makers = None
        while folder:
            makers = self.made_in.get(folder)
            if makers:
                break
            folder = os.path.dirname(folder)
        if makers and len(makers) == 1:
            self.owner[path] = makers[0]
        elif makers:
            self.problems.append({"kind": "owner", "file": path, "line": 0,
                                  "message": "%s belongs to no part: %s makes %s; list it among "
                                  "the sources of one" % (path, folder, ", ".join(sorted(makers)))})
        else:
            self.problems.append({"kind": "owner", "file": path, "line": 0,
                                  "message": "%s belongs to no part: no CMakeLists.txt above it "
                                  "makes one" % path})

    def folder_of(self, part):
        sources = [s for s in self.parts[part]["sources"] if in_areas(s) and s.endswith(CODE_SUFFIXES)]
        return common_folder(sources) or self.parts[part]["folder"]

    def floor_of(self, part):
        """The floor of the table that holds the part's folder (the longest that
        does), else the folder itself, which the table then lacks."""
        folder = self.folder_of(part)
        best = None
        for floor in self.floors:
            if (folder == floor or folder.startswith(floor + "/")) and (best is None or len(floor) > len(best)):
                best = floor
        return best or folder

    # --- table ------------------------------------------------------------
    def check_table(self, used_floors):
        uses = {}
        for floor, (number, words) in self.floors.items():
            for word in words:
                if word not in self.floors:
                    self.problems.append({"kind": "table", "file": self.table_path, "line": number,
                                          "message": "%s:%d: %s may use %s, which is no floor of the table"
                                          % (self.table_path, number, floor, word)})
            uses[floor] = {word for word in words if word in self.floors}
        for component in strongly_connected(set(uses), uses):
            circle = one_cycle(component, uses)
            number = self.floors[circle[0]][0]
            self.problems.append({"kind": "table", "file": self.table_path, "line": number,
                                  "message": "%s:%d: the table runs in a circle: %s"
                                  % (self.table_path, number, " -> ".join(circle))})
        for floor in sorted(used_floors - set(self.floors)):
            for part in sorted(p for p in self.part_floor if self.part_floor[p] == floor):
                list_file, number = self.list_file_line(part)
                self.problems.append({"kind": "floor", "file": list_file, "line": number,
                                      "message": "%s:%d: %s stands in %s, which is on no floor of the table %s"
                                      % (list_file, number, part, floor, self.table_path)})
        for floor in self.floors:
            if floor not in used_floors:
                self.problems.append({"kind": "table", "file": self.table_path,
                                      "line": self.floors[floor][0],
                                      "message": "%s:%d: floor %s of the table holds no part"
                                      % (self.table_path, self.floors[floor][0], floor)})
        return uses

    def check_unused(self, uses, floor_edges):
        for floor, (number, words) in self.floors.items():
            if floor not in self.used_floors:
                continue
            for word in words:
                if word in uses[floor] and word not in floor_edges.get(floor, {}):
                    self.problems.append({"kind": "unused", "file": self.table_path, "line": number,
                                          "from": floor, "to": word,
                                          "message": "%s:%d: %s may use %s, but no include or link of it does"
                                          % (self.table_path, number, floor, word)})

    # --- edges ------------------------------------------------------------
    def search_folders(self, part):
        """The include folders of the tree a part compiles with: its own and what
        the targets it links hand on."""
        if part is None:
            return [""]
        folders = list(self.parts[part]["include_dirs"])
        for linked in self.link_closure(part):
            folders.extend(self.parts[linked]["interface_include_dirs"])
        seen = []
        for folder in folders + [""]:
            if folder not in seen:
                seen.append(folder)
        return seen

    def link_closure(self, part):
        if part in self.closures:
            return self.closures[part]
        seen = set()
        todo = [used for used in self.parts[part]["links"] if used in self.parts]
        while todo:
            used = todo.pop()
            if used in seen or used == part:
                continue
            seen.add(used)
            todo.extend(u for u in self.parts[used]["links"] if u in self.parts)
        self.closures[part] = seen
        return seen

    def find(self, name, folders):
        for folder in folders:
            candidate = os.path.normpath(os.path.join(folder, name))
            if candidate.startswith("..") or os.path.isabs(candidate):
                continue
            if os.path.isfile(os.path.join(self.root, candidate)):
                return candidate.replace(os.sep, "/")
        return None

    def includes_of(self, path, part):
        """[(line, header)] for the includes of `path` that name a file of the tree,
        as `part` compiles it."""
        key = (path, part)
        if key in self.lines_of:
            return self.lines_of[key]
        try:
            with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as handle:
                lines = handle.readlines()
        except OSError as error:
            raise InputError("cannot read %s: %s" % (path, error.strerror))
        found = []
        folders = self.search_folders(part)
        defined = self.parts[part]["definitions"] if part is not None and self.is_test(part) else None
        stack = []   # per open condition: is its branch compiled?
        for number, text in enumerate(lines, 1):
            if defined is not None:
                condition = CONDITION.match(text)
                if condition:
                    word, rest = condition.group(1), condition.group(2).strip()
                    if word in ("ifdef", "ifndef"):
                        name = rest.split()[0] if rest.split() else ""
                        stack.append((name in defined) == (word == "ifdef"))
                    elif word == "if":
                        simple = DEFINED.match(rest)
                        stack.append(bool(simple) is False or (simple.group(1) or simple.group(2)) in defined)
                    elif word in ("else", "elif") and stack:
                        stack[-1] = True if word == "elif" else not stack[-1]
                    elif word == "endif" and stack:
                        stack.pop()
                    continue
                if not all(stack):
                    continue
            match = INCLUDE.match(text)
            if not match:
                continue
            if match.group(1) is not None:
                header = self.find(match.group(1), [os.path.dirname(path)] + folders)
            else:
                header = self.find(match.group(2), folders)
            if header is not None:
                found.append((number, header))
        self.lines_of[key] = found
        return found

    def run(self):
        self.closures = {}
        self.assign_owners()
        area_parts = [p for p in self.parts if not self.is_test(p)]
        self.part_floor = {part: self.floor_of(part) for part in area_parts}
        used_floors = set(self.part_floor.values())
        self.used_floors = used_floors
        uses = self.check_table(used_floors)

        edges = collections.defaultdict(dict)   # part -> {part: first location}
        floor_edges = collections.defaultdict(dict)
        include_count = 0
        link_count = 0
        todo = list(self.files)
        known = set(self.files)
        while todo:
            path = todo.pop(0)
            source_part = self.owner.get(path)
            for number, header in self.includes_of(path, source_part):
                include_count += 1
                if not in_areas(header):
                    self.problems.append({"kind": "include", "file": path, "line": number, "header": header,
                                          "message": "%s:%d: includes %s, which is outside %s"
                                          % (path, number, header, ", ".join(AREAS))})
                    continue
                if header not in known:
                    # An included file of another suffix (.inl, .tcc, ...) is code too.
                    known.add(header)
                    self.files.append(header)
                    self.assign_owner(header)
                    todo.append(header)
                target_part = self.owner.get(header)
                if source_part is None or target_part is None or source_part == target_part:
                    continue
                location = {"file": path, "line": number, "header": header}
                self.add_edge("include", source_part, target_part, location, uses, edges, floor_edges)
        for part in sorted(area_parts):
            for used in self.parts[part]["links"]:
                if used not in self.parts or used == part:
                    continue
                link_count += 1
                list_file, number = self.list_file_line(part, used)
                location = {"file": list_file, "line": number, "link": used}
                if self.is_test(used):
                    self.problems.append(dict(location, kind="link", **{"from": self.part_floor[part],
                                                                        "to": self.parts[used]["folder"]},
                                              message="%s:%d: %s links the test target %s"
                                              % (list_file, number, part, used)))
                    continue
                self.add_edge("link", part, used, location, uses, edges, floor_edges)
        self.floor_edges = floor_edges
        self.check_unused(uses, floor_edges)
        self.report_cycles("part cycle", set(area_parts), edges)
        self.report_cycles("floor cycle", used_floors, floor_edges)
        tests = self.check_tests()
        return {
            "ok": not self.problems,
            "files": len(self.files),
            "includes": include_count,
            "links": link_count,
            "parts": len(area_parts),
            "floors": len(used_floors),
            "tests": tests,
            "problems": self.problems,
        }

    def add_edge(self, kind, source, target, location, uses, edges, floor_edges):
        edges[source].setdefault(target, location)
        a, b = self.part_floor[source], self.part_floor[target]
        if a == b:
            return
        floor_edges[a].setdefault(b, location)
        if b in uses.get(a, ()):
            return
        what = location.get("header") or location.get("link")
        self.problems.append(dict(location, kind=kind, **{"from": a, "to": b},
                                  message="%s:%d: %s (%s) may not use %s (%s): %s" % (
                                      location["file"], location["line"], a, source, b, target, what)))

    def report_cycles(self, kind, nodes, edges):
        simple = {node: set(targets) for node, targets in edges.items()}
        for component in strongly_connected(nodes, simple):
            circle = one_cycle(component, simple)
            steps = []
            for a, b in zip(circle, circle[1:]):
                location = edges[a][b]
                steps.append(dict(location, **{"from": a, "to": b}))
            self.problems.append({
                "kind": kind, "cycle": circle, "edges": steps,
                "file": steps[0]["file"], "line": steps[0]["line"],
                "message": "%s: %s (%s)" % (kind, " -> ".join(circle), "; ".join(
                    "%s:%d" % (step["file"], step["line"]) for step in steps)),
            })

    # --- tests ------------------------------------------------------------
    def copied_from(self, source):
        """The part that makes the file of the tree whose copy, outside the tree's
        areas, `source` is (the shortest tail of its path from an area folder on
        that names a file of a part); None when it copies none."""
        steps = source.split("/")
        for start in range(len(steps) - 1, 0, -1):
            if steps[start] in AREAS:
                owner = self.owner.get("/".join(steps[start:]))
                if owner:
                    return owner
        return None

    def check_tests(self):
        """Each test program and test library: every header of a part it reaches
        through its own files is one of a part it links."""
        test_parts = sorted(p for p in self.parts if self.is_test(p))
        # A file of tests/ that a test library makes (its sources and the headers
        # beside them) is that library's; other headers of tests/ are read as
        # part of each program that includes them.
        library_of = {}
        for part in test_parts:
            if self.parts[part]["type"] == "EXECUTABLE":
                continue
            for source in self.parts[part]["sources"]:
                if source.startswith(TESTS + "/"):
                    library_of.setdefault(source, part)
                    stem = os.path.splitext(source)[0]
                    for suffix in (".hpp", ".hh", ".h"):
                        library_of.setdefault(stem + suffix, part)
        # A test library built from a part's own sources (a checked copy) stands
        # for that part; so does one built from copies of them that the build
        # writes into a folder of its own (an earlier commit's engine that a
        # benchmark measures against): ".../tides/core/x.cpp" stands for the
        # part that makes tides/core/x.cpp.
        stands_for = collections.defaultdict(set)
        for part in test_parts:
            for source in self.parts[part]["sources"]:
                if in_areas(source) and source in self.owner:
                    stands_for[part].add(self.owner[source])
                elif not source.startswith(TESTS + "/"):
                    copied = self.copied_from(source)
                    if copied:
                        stands_for[part].add(copied)
        for part in test_parts:
            allowed = self.link_closure(part) | {part}
            for linked in list(allowed):
                allowed |= stands_for.get(linked, set())
            own = [s for s in self.parts[part]["sources"] if s.startswith(TESTS + "/")
                   and os.path.isfile(os.path.join(self.root, s))]
            seen = set()
            todo = [s for s in own if library_of.get(s, part) == part]
            while todo:
                path = todo.pop(0)
                if path in seen:
                    continue
                seen.add(path)
                for number, header in self.includes_of(path, part):
                    if header.startswith(TESTS + "/"):
                        used = library_of.get(header)
                        if used is None or used == part:
                            todo.append(header)
                            continue
                    elif in_areas(header):
                        used = self.owner.get(header)
                        if used is None:
                            continue
                    else:
                        continue
                    if used in allowed:
                        continue
                    self.problems.append({"kind": "test include", "file": path, "line": number,
                                          "header": header, "program": part, "part": used,
                                          "message": "%s:%d: %s includes %s of %s, which it does not link"
                                          % (path, number, part, header, used)})
        return len(test_parts)


def main(argv):
    parser = argparse.ArgumentParser(description="Checks which code of the tree uses which.")
    parser.add_argument("--root", required=True, help="the source tree")
    parser.add_argument("--parts", required=True, help="the part manifest CMake writes (qov_parts.json)")
    parser.add_argument("--table", help="the table of floors (default ROOT/cmake/layers.txt)")
    parser.add_argument("--uses", action="store_true", help="print the floors each floor uses")
    try:
        args = parser.parse_args(argv)
    except SystemExit as exit_:
        return 2 if exit_.code else 0
    if not os.path.isdir(args.root):
        print("layer_check: --root %s is not a folder" % args.root, file=sys.stderr)
        return 2
    table = args.table or os.path.join(args.root, "cmake", "layers.txt")
    try:
        checker = Checker(args.root, args.parts, table)
        result = checker.run()
    except InputError as error:
        print("layer_check: %s" % error, file=sys.stderr)
        return 2
    if args.uses:
        order = list(checker.floors)
        rank = lambda floor: (order.index(floor) if floor in order else len(order), floor)
        uses = collections.OrderedDict()
        for floor in sorted(checker.used_floors, key=rank):
            uses[floor] = sorted(checker.floor_edges.get(floor, {}), key=rank)
        json.dump({"uses": uses}, sys.stdout, indent=1)
        sys.stdout.write("\n")
        return 0
    json.dump(result, sys.stdout, indent=1)
    sys.stdout.write("\n")
    return 0 if result["ok"] else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
