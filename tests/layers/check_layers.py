"""The layers of the tree, checked on its sources: every include that
leaves its own folder goes down, to a library its library links (directly
or through another), and to a header that library offers.

    check_layers.py LAYERS SRC

LAYERS is the file the build writes (layers.txt in the build tree): a line
a library, "name|folder|offered headers|linked libraries", lists split by
",". The ranks are the project's: the platform layers under lib/ at the
bottom, feed and render over them (and not over each other), monitor over
those, screens over monitor, app on top. The build already fails on such
an include (each library compiles against an include root of its own);
this says which one, and also checks the links declared against the ranks.
"""

import os
import re
import sys

RANKS = {"feed": 1, "render": 1, "monitor": 2, "screens": 3, "app": 4}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def rank(folder):
    return 0 if folder.startswith("lib/") else RANKS.get(folder)


def load(path):
    libs = {}
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, folder, offers, links = line.split("|")
            libs[name] = {"folder": folder, "offers": [o for o in offers.split(",") if o],
                          "links": [l for l in links.split(",") if l]}
    return libs


def reach(libs, name, seen=None):
    """Every library of the tree's that name links, directly or not."""
    seen = set() if seen is None else seen
    for dep in libs[name]["links"]:
        if dep in libs and dep not in seen:
            seen.add(dep)
            reach(libs, dep, seen)
    return seen


def check(libs, src):
    faults = []
    by_folder = {lib["folder"]: name for name, lib in libs.items()}
    for name, lib in libs.items():
        mine = rank(lib["folder"])
        if mine is None:
            faults.append(f"{lib['folder']}: a folder of no known layer")
            continue
        for dep in lib["links"]:
            if dep not in libs:
                continue  # a Debian library, threads
            theirs = rank(libs[dep]["folder"])
            if theirs is None or theirs > mine or (theirs == mine and mine > 0):
                faults.append(f"{name} links {dep}: a link that does not go down")
    for folder, name in sorted(by_folder.items()):
        below = reach(libs, name)
        here = os.path.join(src, folder)
        for file in sorted(os.listdir(here)):
            if not file.endswith((".hpp", ".cpp")):
                continue
            path = os.path.join(here, file)
            with open(path) as f:
                text = f.read()
            for m in INCLUDE.finditer(text):
                header = m.group(1)
                target = os.path.dirname(header)
                if target == folder or target not in by_folder:
                    continue
                owner = by_folder[target]
                where = f"{folder}/{file}: #include \"{header}\""
                if owner not in below:
                    up = rank(target) is not None and rank(target) >= rank(folder)
                    faults.append(f"{where}: {'points up' if up else 'a library not linked'} ({owner})")
                elif libs[owner]["offers"] and os.path.basename(header) not in libs[owner]["offers"]:
                    faults.append(f"{where}: a header {owner} keeps to itself")
    return faults


def main():
    layers, src = sys.argv[1], sys.argv[2]
    faults = check(load(layers), src)
    for f in faults:
        print(f)
    print(f"{len(faults)} faults" if faults else "the layers hold")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
