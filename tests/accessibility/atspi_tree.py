#!/usr/bin/python3
"""Starts the program and reads its window over the AT-SPI bus, as a screen
reader does: every control is found by its role and name, and nothing a
reader takes for a window of its own (a frame, a window) stands between a
control and the program's one frame. Run under run-with-atspi."""

import os
import subprocess
import sys
import time

import pyatspi


def frames_of(application):
    children = [application.getChildAtIndex(i) for i in range(application.childCount)]
    return [child for child in children if child is not None and child.getRoleName() == "frame"]


def find_application(name, deadline):
    """The application once its window is on the bus."""
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is not None and application.name == name and frames_of(application):
                return application
        time.sleep(0.1)
    return None


def walk(node, ancestors, found):
    found.append((node, list(ancestors)))
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            walk(child, ancestors + [node], found)


def role(node):
    return node.getRoleName()


def main():
    program = sys.argv[1]
    process = subprocess.Popen([program])
    failures = []
    try:
        application = find_application("tarnwick", time.monotonic() + 90)
        if application is None:
            print("the program never appeared on the bus (exit status %r, DISPLAY %s, X socket %s)" % (
                process.poll(), os.environ.get("DISPLAY"),
                os.path.exists("/tmp/.X11-unix/X" + os.environ.get("DISPLAY", ":x")[1:])))
            return 1
        frames = frames_of(application)
        if len(frames) != 1 or frames[0].name != "Tarnwick":
            print("FAILED: expected one frame 'Tarnwick', found %r" % [f.name for f in frames])
            return 1
        found = []
        walk(frames[0], [], found)
        wanted = {
            ("push button", "Открыть БД"),
            ("push button", "Выполнить"),
            ("table", "Результат"),
            ("split pane", "Граница запроса и результата"),
            ("split pane", "Граница запроса и кнопок"),
        }
        seen = set()
        for node, ancestors in found:
            key = (role(node), node.name)
            seen.add(key)
            if role(node) in ("push button", "text", "table", "split pane"):
                for above in ancestors[1:]:
                    if role(above) in ("frame", "window", "dialog"):
                        failures.append("%s '%s' is inside a %s" % (role(node), node.name, role(above)))
                    if not above.name:
                        failures.append("%s '%s' is inside an unnamed %s" % (role(node), node.name, role(above)))
            print("%s%s '%s'" % ("  " * len(ancestors), role(node), node.name))
        editors = [node for node, _ in found if role(node) == "text" and node.name == "Текст запроса"]
        if not editors:
            failures.append("no text 'Текст запроса'")
        for missing in sorted(wanted - seen):
            failures.append("no %s '%s'" % missing)
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
