#!/usr/bin/env python3
"""Checks the layers of the tree: which code may use which.

    layer_check.py --root DIR --parts FILE [--table FILE]

--root is the source tree, --parts the part manifest CMake writes at
configure time (qov_parts.json in the build folder: every library and
program of engine/, qtapi/, app/, tides/ and launcher/ with the folder of
its CMakeLists.txt, its sources and its link list), --table the table of
floors (default ROOT/cmake/layers.txt).

Every file of engine/, qtapi/, app/, tides/ and launcher/ belongs to one
part: the library or program that lists it among its sources, or, for a
header, the one that lists the source file of the same name beside it, or
else the only one made in its folder or the nearest folder above. Every
part stands on a floor: the folder that holds its sources, unless the
table places it on another. The table says which floors each floor may use;
a floor may also use whatever those may use, down the ladder, except that a
sealed area ("seal AREA: FLOORS") shows a floor outside it only the FLOORS it
passes to all and the floors of it that the floor names on its own line.

Each #include of those files that names a file of the tree (quoted, or in
angle brackets from the source root) and each link of a part to another is
an edge between two parts. The check fails on

- an edge from one floor to another that the table does not allow (named by
  the file and line of the #include, or of the link in its CMakeLists.txt);
- an include of a file of the tree outside those five folders;
- a cycle among the parts, and a cycle among the floors;
- a file that belongs to no part, a floor the table does not name, and a
  table that names an unknown floor or part, or runs in a circle.

Prints one JSON document: {"ok", "files", "includes", "links", "parts",
"floors", "problems": [...]}, each problem with its "kind", a "message" and
the file and line where there is one. Exits 0 when there is no problem, 1
when there is any, 2 when an argument or input cannot be read.
"""
import argparse
import collections
import json
import os
import re
import sys

AREAS = ("engine", "qtapi", "app", "tides", "launcher")
CODE_SUFFIXES = (".cpp", ".cc", ".c", ".hpp", ".hh", ".h", ".inc", ".def", ".ipp")
SOURCE_SUFFIXES = (".cpp", ".cc", ".c")
# Both forms: every part has the source root among its include folders, so
# <app/...> reaches a file of the tree as surely as "app/...".
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


class InputError(Exception):
    pass


def in_areas(path):
    return path.split("/", 1)[0] in AREAS


def read_table(path, shown):
    """Returns (floors: {floor: (line, [used names])}, placed: {part: (floor, line)},
    seals: {area: (line, [passed floors])}, problems); problems name the table as
    `shown`."""
    floors = collections.OrderedDict()
    placed = {}
    seals = collections.OrderedDict()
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
        if not sep or not head:
            problems.append(dict(where, kind="table", message="%s:%d: not \"FLOOR: FLOORS\" or "
                                 "\"part NAME: FLOOR\"" % (shown, number)))
            continue
        words = rest.split()
        if head.startswith("seal "):
            area = head[len("seal "):].strip()
            if area in seals:
                problems.append(dict(where, kind="table", message="%s:%d: %s sealed twice"
                                     % (shown, number, area)))
            seals[area] = (number, words)
            continue
        if head.startswith("part "):
            name = head[len("part "):].strip()
            if len(words) != 1:
                problems.append(dict(where, kind="table", message="%s:%d: part %s names %d floors, "
                                     "not one" % (shown, number, name, len(words))))
                continue
            if name in placed:
                problems.append(dict(where, kind="table", message="%s:%d: part %s placed twice"
                                     % (shown, number, name)))
            placed[name] = (words[0], number)
            continue
        if head in floors:
            problems.append(dict(where, kind="table", message="%s:%d: floor %s named twice"
                                 % (shown, number, head)))
        floors[head] = (number, words)
    return floors, placed, seals, problems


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
        self.parts = {}          # name -> {"folder", "sources", "links"}
        self.owner = {}          # file -> part
        self.files = []
        self.read_parts(parts_path)
        shown = os.path.relpath(os.path.abspath(table_path), self.root)
        self.table_path = table_path if shown.startswith("..") else shown.replace(os.sep, "/")
        self.floors, self.placed, self.seals, table_problems = read_table(table_path, self.table_path)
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
                part = {"folder": target["folder"], "sources": list(target["sources"]),
                        "links": list(target["links"])}
            except (KeyError, TypeError):
                raise InputError("the part manifest %s has an entry without name, folder, "
                                 "sources and links: %r" % (path, target))
            self.parts[name] = part

    def list_file_line(self, part, used):
        """The line of the CMakeLists.txt that makes `part` on which it names `used`:
        in the call that makes it, else in a target_link_libraries call for it;
        else the line of the call that makes it (0 when there is none)."""
        list_file = self.parts[part]["folder"] + "/CMakeLists.txt"
        if list_file not in self.list_lines:
            try:
                with open(os.path.join(self.root, list_file), encoding="utf-8") as handle:
                    self.list_lines[list_file] = [line.split("#", 1)[0] for line in handle.read().split("\n")]
            except OSError:
                self.list_lines[list_file] = []
        lines = self.list_lines[list_file]
        word = r"(?<![\w:-])%s(?![\w:-])"
        used_word = re.compile(word % re.escape(used))
        part_word = re.compile(word % re.escape(part))
        call = re.compile(r"\b(qov_library|add_library|add_executable|target_link_libraries)\s*\(")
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
            for at, text in text_lines:
                if used_word.search(text):
                    return list_file, at + 1
        return list_file, made_at

    # --- ownership --------------------------------------------------------
    def assign_owners(self):
        listed = collections.defaultdict(list)
        for name, part in self.parts.items():
            for source in part["sources"]:
                listed[os.path.normpath(source)].append(name)
        made_in = collections.defaultdict(list)
        for name, part in self.parts.items():
            made_in[part["folder"]].append(name)
        for area in AREAS:
            top = os.path.join(self.root, area)
            for folder, dirs, names in os.walk(top):
                dirs.sort()
                for file_name in sorted(names):
                    if file_name.endswith(CODE_SUFFIXES):
                        path = os.path.relpath(os.path.join(folder, file_name), self.root)
                        self.files.append(path.replace(os.sep, "/"))
        for path in self.files:
            owners = listed.get(path)
            if owners:
                if len(set(owners)) > 1:
                    self.problems.append({"kind": "owner", "file": path, "line": 0,
                                          "message": "%s is listed by %s" % (path, ", ".join(sorted(set(owners))))})
                self.owner[path] = owners[0]
                continue
            stem = os.path.splitext(path)[0]
            beside = [listed[stem + suffix][0] for suffix in SOURCE_SUFFIXES if stem + suffix in listed]
            if beside:
                self.owner[path] = beside[0]
                continue
            folder = os.path.dirname(path)
            while folder:
                makers = made_in.get(folder)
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

    def floor_of(self, part):
        if part in self.placed:
            return self.placed[part][0]
        sources = [os.path.normpath(s) for s in self.parts[part]["sources"]
                   if in_areas(os.path.normpath(s)) and os.path.normpath(s).endswith(CODE_SUFFIXES)]
        return common_folder(sources) or self.parts[part]["folder"]

    # --- table ------------------------------------------------------------
    def expand(self, name):
        """The floors a name in a use list stands for: the floor of that name, or else
        every floor under it."""
        if name in self.floors:
            return [name]
        return [floor for floor in self.floors if floor.startswith(name + "/")]

    def check_table(self, used_floors):
        uses = {}
        for floor, (number, words) in self.floors.items():
            targets = set()
            for word in words:
                expanded = self.expand(word)
                if not expanded:
                    self.problems.append({"kind": "table", "file": self.table_path, "line": number,
                                          "message": "%s:%d: %s may use %s, which is no floor of the table"
                                          % (self.table_path, number, floor, word)})
                targets.update(f for f in expanded if f != floor)
            uses[floor] = targets
        for part, (floor, number) in sorted(self.placed.items()):
            if part not in self.parts:
                self.problems.append({"kind": "table", "file": self.table_path, "line": number,
                                      "message": "%s:%d: part %s is made nowhere" % (self.table_path, number, part)})
            if floor not in self.floors:
                self.problems.append({"kind": "table", "file": self.table_path, "line": number,
                                      "message": "%s:%d: part %s is placed on %s, which is no floor of the table"
                                      % (self.table_path, number, part, floor)})
        for component in strongly_connected(set(uses), uses):
            circle = one_cycle(component, uses)
            self.problems.append({"kind": "table", "file": self.table_path, "line": 0,
                                  "message": "the table runs in a circle: %s" % " -> ".join(circle)})
        for floor in sorted(used_floors - set(self.floors)):
            self.problems.append({"kind": "floor", "file": self.table_path, "line": 0,
                                  "message": "floor %s (of %s) is not in the table" % (
                                      floor, ", ".join(sorted(p for p in self.part_floor
                                                              if self.part_floor[p] == floor)))})
        for floor in self.floors:
            if floor not in used_floors:
                self.problems.append({"kind": "table", "file": self.table_path,
                                      "line": self.floors[floor][0],
                                      "message": "%s:%d: floor %s of the table holds no part"
                                      % (self.table_path, self.floors[floor][0], floor)})
        for area, (number, words) in self.seals.items():
            if not self.expand(area):
                self.problems.append({"kind": "table", "file": self.table_path, "line": number,
                                      "message": "%s:%d: seal %s names no floor of the table"
                                      % (self.table_path, number, area)})
            for word in words:
                if not self.expand(word) or self.seal_of(word) != area:
                    self.problems.append({"kind": "table", "file": self.table_path, "line": number,
                                          "message": "%s:%d: seal %s passes %s, which is no floor of it"
                                          % (self.table_path, number, area, word)})

        def below(floor, through_seals):
            """(every floor reachable from `floor`'s uses, the sealed areas met); with
            through_seals false the walk does not go on below a sealed floor."""
            seen = set()
            reached = set()
            todo = list(uses.get(floor, ()))
            while todo:
                next_floor = todo.pop()
                if next_floor in seen:
                    continue
                seen.add(next_floor)
                area = self.seal_of(next_floor)
                if area is not None and not through_seals:
                    reached.add(area)
                    continue
                todo.extend(uses.get(next_floor, ()))
            return seen, reached

        closure = {}
        for floor in uses:
            if self.seal_of(floor) is not None:
                closure[floor] = below(floor, True)[0]
                continue
            seen, areas = below(floor, False)
            # Outside a sealed area, a floor sees of it what it names itself and
            # what the area passes to everyone, never what the floors it stands on
            # name.
            allowed = {f for f in seen if self.seal_of(f) is None}
            for named in uses.get(floor, ()):
                if self.seal_of(named) is not None:
                    allowed.add(named)
                    allowed.update(below(named, True)[0])
            for area in areas:
                for word in self.seals[area][1]:
                    for passed in self.expand(word):
                        allowed.add(passed)
                        allowed.update(below(passed, True)[0])
            closure[floor] = allowed
        return closure

    def seal_of(self, floor):
        """The sealed area that holds `floor`, or None."""
        for area in self.seals:
            if floor == area or floor.startswith(area + "/"):
                return area
        return None

    # --- edges ------------------------------------------------------------
    def resolve(self, including, name):
        beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
        if os.path.isfile(os.path.join(self.root, beside)):
            return beside.replace(os.sep, "/")
        return self.resolve_from_root(name)

    def resolve_from_root(self, name):
        """A header of the tree named from the source root; None for a system or
        library header (<QString>, <vector>) or a name that leaves the root."""
        from_root = os.path.normpath(name)
        if not from_root.startswith("..") and os.path.isfile(os.path.join(self.root, from_root)):
            return from_root.replace(os.sep, "/")
        return None

    def run(self):
        self.assign_owners()
        self.part_floor = {part: self.floor_of(part) for part in self.parts}
        used_floors = set(self.part_floor.values())
        closure = self.check_table(used_floors)

        edges = collections.defaultdict(dict)   # part -> {part: first location}
        include_count = 0
        link_count = 0
        for path in self.files:
            try:
                with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as handle:
                    lines = handle.readlines()
            except OSError as error:
                raise InputError("cannot read %s: %s" % (path, error.strerror))
            source_part = self.owner.get(path)
            for number, text in enumerate(lines, 1):
                match = INCLUDE.match(text)
                if not match:
                    continue
                if match.group(1) is not None:
                    header = self.resolve(path, match.group(1))
                else:
                    header = self.resolve_from_root(match.group(2))
                if header is None:
                    continue
                include_count += 1
                if not in_areas(header):
                    self.problems.append({"kind": "include", "file": path, "line": number, "header": header,
                                          "message": "%s:%d: includes %s, which is outside %s"
                                          % (path, number, header, ", ".join(AREAS))})
                    continue
                target_part = self.owner.get(header)
                if source_part is None or target_part is None or source_part == target_part:
                    continue
                location = {"file": path, "line": number, "header": header}
                edges[source_part].setdefault(target_part, location)
                self.check_edge("include", source_part, target_part, location, closure)
        for part in sorted(self.parts):
            for used in self.parts[part]["links"]:
                if used not in self.parts or used == part:
                    continue
                link_count += 1
                list_file, number = self.list_file_line(part, used)
                location = {"file": list_file, "line": number, "link": used}
                edges[part].setdefault(used, location)
                self.check_edge("link", part, used, location, closure)

        self.report_cycles("part cycle", set(self.parts), edges, lambda part: part)
        floor_edges = collections.defaultdict(dict)
        for source, targets in edges.items():
            for target, location in targets.items():
                a, b = self.part_floor[source], self.part_floor[target]
                if a != b:
                    floor_edges[a].setdefault(b, location)
        self.report_cycles("floor cycle", used_floors, floor_edges, lambda floor: floor)
        return {
            "ok": not self.problems,
            "files": len(self.files),
            "includes": include_count,
            "links": link_count,
            "parts": len(self.parts),
            "floors": len(used_floors),
            "problems": self.problems,
        }

    def check_edge(self, kind, source, target, location, closure):
        a, b = self.part_floor[source], self.part_floor[target]
        if a == b or b in closure.get(a, ()):
            return
        what = location.get("header") or location.get("link")
        self.problems.append(dict(location, kind=kind, **{"from": a, "to": b},
                                  message="%s:%d: %s (%s) may not use %s (%s): %s" % (
                                      location["file"], location["line"], a, source, b, target, what)))

    def report_cycles(self, kind, nodes, edges, name):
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


def main(argv):
    parser = argparse.ArgumentParser(description="Checks which code of the tree uses which.")
    parser.add_argument("--root", required=True, help="the source tree")
    parser.add_argument("--parts", required=True, help="the part manifest CMake writes (qov_parts.json)")
    parser.add_argument("--table", help="the table of floors (default ROOT/cmake/layers.txt)")
    try:
        args = parser.parse_args(argv)
    except SystemExit as exit_:
        return 2 if exit_.code else 0
    if not os.path.isdir(args.root):
        print("layer_check: --root %s is not a folder" % args.root, file=sys.stderr)
        return 2
    table = args.table or os.path.join(args.root, "cmake", "layers.txt")
    try:
        result = Checker(args.root, args.parts, table).run()
    except InputError as error:
        print("layer_check: %s" % error, file=sys.stderr)
        return 2
    json.dump(result, sys.stdout, indent=1)
    sys.stdout.write("\n")
    return 0 if result["ok"] else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
