#!/usr/bin/env python3
"""Checks that the committed assets are what tools/assets/make_assets.sh
makes today: runs it (without the slow base map step) into a scratch folder
and compares file by file. In the folders the generator owns outright
(images, sprites, glyphs) a committed file the generator no longer makes is
a fault too.

    check_reproducible.py MAKE_ASSETS BUILD_DIR ASSETS_DIR
"""
import filecmp
import os
import subprocess
import sys
import tempfile

OWNED = ["styles/naut_images", "styles/sprites", "styles/glyphs"]


def files_under(top):
    out = set()
    for folder, _, files in os.walk(top):
        for f in files:
            out.add(os.path.relpath(os.path.join(folder, f), top))
    return out


def main():
    if len(sys.argv) != 4:
        sys.stderr.write("usage: check_reproducible.py MAKE_ASSETS BUILD_DIR ASSETS_DIR\n")
        return 2
    make_assets, build, assets = sys.argv[1:]
    faults = []
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, QOV_ASSETS_OUT=tmp, QOV_SKIP_BASEMAP="1", QT_QPA_PLATFORM="offscreen")
        run = subprocess.run(["sh", make_assets, build], env=env, capture_output=True, text=True)
        if run.returncode != 0:
            print("FAULT: make_assets.sh failed: %s" % run.stderr.strip())
            return 1
        made = files_under(tmp)
        for rel in sorted(made):
            shipped = os.path.join(assets, rel)
            if not os.path.isfile(shipped):
                faults.append("%s is made but not committed" % rel)
            elif not filecmp.cmp(os.path.join(tmp, rel), shipped, shallow=False):
                faults.append("%s differs from what make_assets.sh makes" % rel)
        for owned in OWNED:
            for rel in sorted(files_under(os.path.join(assets, owned))):
                if os.path.join(owned, rel) not in made:
                    faults.append("%s/%s is committed but no longer made" % (owned, rel))
    for f in faults:
        print("FAULT: " + f)
    print("%d fault(s), %d files compared" % (len(faults), len(made)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
