#!/usr/bin/python3
"""Assembles the folder a static web server serves: the game's files under names that
carry their content's hash, the page, its service worker and manifest stamped with the build,
the icons, and a gzip and a brotli copy of every file that shrinks (for servers that send
pre-compressed files, e.g. nginx's gzip_static / brotli_static).

    web/site.py BUILD_DIR ICON_DIR SITE_DIR
"""
import gzip
import hashlib
import json
import os
import shutil
import subprocess
import sys

WEB = os.path.dirname(os.path.abspath(__file__))
TYPES = {"js": "text/javascript", "wasm": "application/wasm", "data": "application/octet-stream"}


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def stamp(text, marks):
    for mark, value in marks.items():
        if mark not in text:
            sys.exit("error: %s is not in a template" % mark)
        text = text.replace(mark, value)
    return text


def compress(site):
    """Writes NAME.gz and NAME.br next to every file that they make smaller."""
    brotli = shutil.which("brotli")
    for root, _, files in os.walk(site):
        for name in files:
            if name.endswith((".gz", ".br", ".png")):
                continue
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                raw = f.read()
            # mtime 0: the same build gives the same bytes
            packed = gzip.compress(raw, compresslevel=9, mtime=0)
            if len(packed) < len(raw):
                with open(path + ".gz", "wb") as f:
                    f.write(packed)
            if brotli:
                subprocess.run([brotli, "-q", "11", "-f", "-o", path + ".br", path], check=True)
                if os.path.getsize(path + ".br") >= len(raw):
                    os.remove(path + ".br")


def size(path):
    return os.path.getsize(path) if os.path.exists(path) else None


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    build, icons, site = sys.argv[1:]
    if os.path.isdir(site):
        shutil.rmtree(site)
    os.makedirs(os.path.join(site, "icons"))

    files = {}
    for kind in ("js", "wasm", "data"):
        src = os.path.join(build, "rotorstrike." + kind)
        name = "rotorstrike.%s.%s" % (digest(src)[:12], kind)
        shutil.copyfile(src, os.path.join(site, name))
        files[kind] = {"url": name, "size": os.path.getsize(src), "type": TYPES[kind]}
    # The synthesiser's worker: its script names its code, so the code's hashed name goes in first.
    src = os.path.join(build, "rotorstrike-synth.wasm")
    name = "rotorstrike-synth.%s.wasm" % digest(src)[:12]
    shutil.copyfile(src, os.path.join(site, name))
    files["synthWasm"] = {"url": name, "size": os.path.getsize(src), "type": TYPES["wasm"]}
    script = stamp(read(os.path.join(WEB, "synth-worker.js")), {"@SYNTH_WASM@": name})
    name = "rotorstrike-synth.%s.js" % hashlib.sha256(script.encode()).hexdigest()[:12]
    write(os.path.join(site, name), script)
    files["synth"] = {"url": name, "size": os.path.getsize(os.path.join(site, name)), "type": TYPES["js"]}
    icon_names = sorted(n for n in os.listdir(icons) if n.endswith(".png"))
    for n in icon_names:
        shutil.copyfile(os.path.join(icons, n), os.path.join(site, "icons", n))
    shutil.copyfile(os.path.join(WEB, "manifest.webmanifest"), os.path.join(site, "manifest.webmanifest"))

    # The build's name covers everything the worker keeps, templates included: any change is a
    # new build, and a new build is a new cache.
    h = hashlib.sha256()
    for kind in sorted(files):
        h.update(files[kind]["url"].encode())
    for n in ("index.html", "sw.js", "manifest.webmanifest"):
        h.update(read(os.path.join(WEB, n)).encode())
    for n in icon_names:
        h.update(digest(os.path.join(icons, n)).encode())
    build_id = h.hexdigest()[:12]

    hashed = [files[k]["url"] for k in ("js", "wasm", "data", "synth", "synthWasm")]
    everything = ["./", "manifest.webmanifest"] + ["icons/" + n for n in icon_names] + hashed
    page = stamp(read(os.path.join(WEB, "index.html")), {
        "@BUILD_ID@": build_id,
        "/*@BUILD@*/ null": json.dumps({"id": build_id, "files": files}, separators=(",", ":")),
    })
    write(os.path.join(site, "index.html"), page)
    worker = stamp(read(os.path.join(WEB, "sw.js")), {
        "@BUILD_ID@": build_id,
        "/*@FILES@*/ []": json.dumps(everything),
        "/*@HASHED@*/ []": json.dumps(hashed),
    })
    write(os.path.join(site, "sw.js"), worker)
    compress(site)

    # What a first visit downloads: the page, the game's three files and the synthesiser's two
    # (the browser fetches the manifest and icons on its own when it offers to install).
    load = [os.path.join(site, n) for n in ["index.html"] + hashed]
    raw = sum(size(p) for p in load)
    gz = sum(size(p + ".gz") or size(p) for p in load)
    br = sum(size(p + ".br") or size(p + ".gz") or size(p) for p in load)
    print("build %s in %s:" % (build_id, site))
    for p in load:
        print("  %-32s %9d bytes  gzip %9s  brotli %9s" % (os.path.basename(p), size(p), size(p + ".gz"), size(p + ".br")))
    print("  one load: %d KB as files, %d KB gzip, %d KB brotli" % (raw // 1024, gz // 1024, br // 1024))


if __name__ == "__main__":
    main()
