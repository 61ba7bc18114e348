# SPDX-License-Identifier: GPL-3.0-or-later
# An outside assistive technology client: waits until an object of the
# application named korvelo on the AT-SPI bus has a name beginning with
# PREFIX, and prints that name.
#   stage_accessible_reader.py PREFIX SECONDS
import sys
import time

try:
    import pyatspi
except ImportError:
    print("stage_accessible_reader: python3-pyatspi is not installed", file=sys.stderr)
    sys.exit(2)

prefix = sys.argv[1]
deadline = time.monotonic() + float(sys.argv[2])
seen = set()


def find(accessible, depth=0):
    # Depth-first over the application's tree; a window being rebuilt may
    # lose an object between two calls, which is no answer yet.
    if accessible is None or depth > 40:
        return None
    try:
        name = accessible.name or ""
        count = accessible.childCount
    except Exception:
        return None
    if name:
        seen.add(name)
    if name.startswith(prefix):
        return name
    for i in range(count):
        try:
            child = accessible.getChildAtIndex(i)
        except Exception:
            continue
        found = find(child, depth + 1)
        if found:
            return found
    return None


apps = set()
while time.monotonic() < deadline:
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        apps.add(app.name)
        if app.name == "korvelo":
            found = find(app)
            if found:
                print(found)
                sys.exit(0)
    time.sleep(0.1)
print("stage_accessible_reader: nothing named '%s...' within %s s; applications on the bus: %s; names seen: %s"
      % (prefix, sys.argv[2], ", ".join(sorted(apps)) or "none", ", ".join(sorted(seen)) or "none"),
      file=sys.stderr)
sys.exit(1)
