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
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_demo_render import read_png_rows  # noqa: E402

OWNED = ["styles/naut_images", "styles/sprites", "styles/glyphs"]


def files_under(top):
    out = set()
    for folder, _, files in os.walk(top):
        for f in files:
            out.add(os.path.relpath(os.path.join(folder, f), top))
    return out


# Qt's raster engine picks its vector code by processor, and its edge
# coverage can then differ by one step: a picture made on another machine is
# the same picture when every channel of every pixel is within this.
PIXEL_TOLERANCE = 2


def same_picture(build, made, shipped, scratch):
    """Whether two images, plain or scrambled, hold the same pixels within PIXEL_TOLERANCE."""
    scramble = os.path.join(build, "tools", "asset_scramble", "asset_scramble")
    plain = []
    for i, path in enumerate((made, shipped)):
        with open(path, "rb") as f:
            is_png = f.read(8) == b"\x89PNG\r\n\x1a\n"
        out = path
        if not is_png:  # the marker layer's images are shipped scrambled
            out = os.path.join(scratch, "compare-%d.png" % i)
            if subprocess.run([scramble, "image", path, out], capture_output=True).returncode != 0:
                return False
        try:
            plain.append(read_png_rows(out))
        except (AssertionError, zlib.error):
            return False
    (wa, ha, ca, ra), (wb, hb, cb, rb) = plain
    if (wa, ha, ca) != (wb, hb, cb):
        return False
    return all(abs(x - y) <= PIXEL_TOLERANCE for la, lb in zip(ra, rb) for x, y in zip(la, lb))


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
                if not (rel.endswith(".png") and same_picture(build, os.path.join(tmp, rel), shipped, tmp)):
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
