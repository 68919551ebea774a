#!/usr/bin/env python3
"""The entry-name fixtures of every language (tests/translators/fixtures/name_albums.py) listed by
kestrune-play and by lsar (Debian: unar), bsdtar, 7z and unzip, as a table of which read every name
right. Usage: names_vs_tools.py [path/to/kestrune-play] [-d]   (-d: print our wrong readings)"""
import os
import shutil
import subprocess
import sys
import tempfile
here = os.path.dirname(os.path.abspath(__file__))
FIX = os.path.join(here, "..", "..", "tests", "translators", "fixtures", "name_albums.py")
PLAY = sys.argv[1] if len(sys.argv) > 1 and not sys.argv[1].startswith("-") else "build/bin/kestrune-play"
out = tempfile.mkdtemp(prefix="names-vs-tools-")
labels = subprocess.run(["python3", FIX, "labels"], capture_output=True, text=True).stdout.split()
def lines(cmd, env=None):
    r = subprocess.run(cmd, capture_output=True, env=env)
    return r.stdout.decode("utf-8", "replace").splitlines(), r.stderr.decode("utf-8", "replace")
rows = []
for label in labels:
    made = subprocess.run(["python3", FIX, "make", out, label], capture_output=True, text=True).stdout.splitlines()
    path, charset, names = made[0], made[1], made[2:]
    want = sorted(n.rstrip("/") for n in names)
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    ours, err = lines([PLAY, "--list", "-v", path], env)
    verdict = ""
    for l in err.splitlines():
        if "names read as" in l:
            verdict = l.split("names read as ")[1]
    ours_ok = sorted(n.rstrip("/") for n in ours) == want
    ls, _ = lines(["lsar", path], env)
    ls = [l.strip() for l in ls[1:]]
    lsar_ok = sorted(n.rstrip("/") for n in ls) == want
    bt, _ = lines(["bsdtar", "-tf", path], env)
    bsd_ok = sorted(n.rstrip("/") for n in bt) == want
    sz, _ = lines(["7z", "l", "-slt", "-sccUTF-8", path], env)
    sz = [l[7:] for l in sz if l.startswith("Path = ")][1:]
    sz_ok = sorted(n.rstrip("/") for n in sz) == want
    unz = "-"
    if path.endswith(".zip"):
        u, _ = lines(["unzip", "-Z1", path], env)
        unz = "ok" if sorted(n.rstrip("/") for n in u) == want else "wrong"
    rows.append((label, charset, "ok" if ours_ok else "WRONG", verdict, "ok" if lsar_ok else "wrong", "ok" if bsd_ok else "wrong", "ok" if sz_ok else "wrong", unz))
    if not ours_ok and "-d" in sys.argv:
        print(label, ours[:4], file=sys.stderr)
print("| fixture | written in | ours | our verdict | lsar | bsdtar | 7z | unzip |")
print("|---|---|---|---|---|---|---|---|")
for r in rows:
    print("| " + " | ".join(r) + " |")
for i, name in ((2, "ours"), (4, "lsar"), (5, "bsdtar"), (6, "7z")):
    print(name, sum(1 for r in rows if r[i] == "ok" and not r[0].endswith("_one")), "albums right of", sum(1 for r in rows if not r[0].endswith("_one")),
          "; single names", sum(1 for r in rows if r[i] == "ok" and r[0].endswith("_one")), "of", sum(1 for r in rows if r[0].endswith("_one")))
print("unzip", sum(1 for r in rows if r[7] == "ok" and not r[0].endswith("_one")), "zip albums right of", sum(1 for r in rows if r[7] != "-" and not r[0].endswith("_one")))
shutil.rmtree(out)
