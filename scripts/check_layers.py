#!/usr/bin/env python3
"""Checks the layers' include rules on the sources (a test of the build, run by ctest):

- the engine and the exchange layer, with every project header they reach, include no
  operating-system header: only the C++ standard library and RapidJSON (the Windows build has
  no ICU or pugixml; collation and case come from the platform layer);
- the platform layer's interfaces (src/platform/*.h) include neither the engine nor any other
  layer above them, nor a header of a platform implementation;
- the engine includes nothing of render, reports or entry; reports include nothing of entry;
- the render layer's portable part (src/render/*.h, src/render/*.cc) and the platform layer's
  interfaces (src/platform/*.h) include no system or drawing-library header (cairo, GTK,
  FreeType, CUPS, windows.h ...): only the C++ standard library and zlib; what draws or
  prints with a system's library lives in render/<system>/;
- a system's own headers (platform/<system>/) are included only from the same system's
  folders (platform/<system>/, render/<system>/), and render/<system>/ only from itself.

Prints each breach and exits 1; exits 0 when the rules hold.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
# Headers of libraries that every build of the core has, besides the C++ standard library.
PORTABLE_LIBRARIES = ("rapidjson/",)
# The C++ standard library's headers (no ".h", no folder), and the C headers the public header
# uses.
STANDARD = re.compile(r"^([a-z_]+|stdint\.h|stddef\.h)$")
# What the portable part of render and the platform interfaces may include besides the C++
# standard library: zlib, which every build has (the PDF's streams, PNG files).
PORTABLE_RENDER_LIBRARIES = ("zlib.h",)
SYSTEMS = ("linux", "windows")


def includes(path):
    with open(path, encoding="utf-8") as f:
        return INCLUDE.findall(f.read())


def project_file(name):
    for base in (SRC, os.path.join(ROOT, "include")):
        candidate = os.path.join(base, name)
        if os.path.isfile(candidate):
            return candidate
    return None


def closure(start):
    """The project files that `start` reaches through its includes, and the system headers."""
    seen, system, todo = set(), set(), [start]
    while todo:
        path = todo.pop()
        if path in seen:
            continue
        seen.add(path)
        for kind, name in includes(path):
            found = project_file(name) if kind == '"' else None
            if found:
                todo.append(found)
            else:
                system.add((name, os.path.relpath(path, ROOT)))
    return seen, system


def layer_files(layer):
    folder = os.path.join(SRC, layer)
    for dirpath, _, files in os.walk(folder):
        for f in files:
            if f.endswith((".h", ".cc")):
                yield os.path.join(dirpath, f)


def main():
    breaches = []
    for layer in ("engine", "exchange"):
        for path in layer_files(layer):
            files, system = closure(path)
            for f in files:
                rel = os.path.relpath(f, SRC)
                if rel.startswith(("platform/linux", "platform/windows", "render/", "reports/", "entry/")):
                    breaches.append(f"{os.path.relpath(path, ROOT)} reaches {rel}")
            for name, where in system:
                if not (STANDARD.match(name) or name.startswith(PORTABLE_LIBRARIES)):
                    breaches.append(f"{os.path.relpath(path, ROOT)} reaches the system header <{name}> (in {where})")
    for name in os.listdir(os.path.join(SRC, "platform")):
        path = os.path.join(SRC, "platform", name)
        if not name.endswith(".h"):
            continue
        for kind, included in includes(path):
            if kind == '"' and included.split("/")[0] in ("engine", "exchange", "render", "reports", "entry"):
                breaches.append(f"src/platform/{name} includes {included}")
            if kind == '"' and included.startswith(("platform/linux", "platform/windows")):
                breaches.append(f"src/platform/{name} includes {included}")
    for path in layer_files("platform"):
        for kind, included in includes(path):
            if kind == '"' and included.split("/")[0] in ("engine", "exchange", "render", "reports", "entry"):
                breaches.append(f"{os.path.relpath(path, ROOT)} includes {included}")
    for layer, forbidden in (("engine", ("render/", "reports/", "entry/", "exchange/")),
                             ("exchange", ("render/", "reports/", "entry/")),
                             ("reports", ("entry/",)),
                             ("render", ("reports/", "entry/"))):
        for path in layer_files(layer):
            for kind, included in includes(path):
                if kind == '"' and included.startswith(forbidden):
                    breaches.append(f"{os.path.relpath(path, ROOT)} includes {included}")
    portable = [os.path.join(SRC, "render", f) for f in os.listdir(os.path.join(SRC, "render"))
                if f.endswith((".h", ".cc"))]
    portable += [os.path.join(SRC, "platform", f) for f in os.listdir(os.path.join(SRC, "platform"))
                 if f.endswith(".h")]
    for path in portable:
        for kind, included in includes(path):
            if kind == "<" and not (STANDARD.match(included) or included in PORTABLE_RENDER_LIBRARIES):
                breaches.append(f"{os.path.relpath(path, ROOT)} includes the system header <{included}>")
    for dirpath, _, files in os.walk(SRC):
        rel_dir = os.path.relpath(dirpath, SRC).replace(os.sep, "/")
        for f in files:
            if not f.endswith((".h", ".cc")):
                continue
            path = os.path.join(dirpath, f)
            for kind, included in includes(path):
                for system in SYSTEMS:
                    if kind == '"' and included.startswith(f"platform/{system}/") and \
                            rel_dir not in (f"platform/{system}", f"render/{system}"):
                        breaches.append(f"{os.path.relpath(path, ROOT)} includes {included}, a header of "
                                        f"{system} alone")
                    if kind == '"' and included.startswith(f"render/{system}/") and rel_dir != f"render/{system}":
                        breaches.append(f"{os.path.relpath(path, ROOT)} includes {included}: the system's "
                                        "painter and print job are reached through render/page_painter.h and "
                                        "render/print_job.h")
    for b in sorted(set(breaches)):
        print(b)
    print(f"{len(set(breaches))} breaches of the layers' include rules")
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
