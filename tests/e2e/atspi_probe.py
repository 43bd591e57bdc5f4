#!/usr/bin/python3
# Reads what a screen reader sees of Brevlo over AT-SPI.
#   atspi_probe.py tree              every window's objects, one a line:
#                                    "<window role>|<window name> > <role>|<name>|<description>"
#   atspi_probe.py showing CMD ...   runs CMD, then prints each object that
#                                    appeared meanwhile: "showing|<role>|<name>"
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib


def find_app():
    for _ in range(100):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and (app.name or "").lower() == "brevlo":
                return app
        time.sleep(0.1)
    sys.exit("Brevlo is not on the accessibility bus")


def walk(obj, window):
    for child in obj:
        if child is None:
            continue
        print(f"{window} > {child.getRoleName()}|{child.name}|{child.description}")
        walk(child, window)


def tree():
    app = find_app()
    for window in app:
        if window is None:
            continue
        label = f"{window.getRoleName()}|{window.name}"
        print(label)
        walk(window, label)


def showing(command):
    find_app()
    seen = []

    def on_event(event):
        if event.detail1 == 1:
            try:
                seen.append(f"showing|{event.source.getRoleName()}|{event.source.name}")
            except Exception:
                pass

    pyatspi.Registry.registerEventListener(on_event, "object:state-changed:showing")
    loop = GLib.MainLoop()

    def run():
        subprocess.run(command, check=True)
        GLib.timeout_add(1500, loop.quit)
        return False

    GLib.timeout_add(300, run)
    loop.run()
    for line in seen:
        print(line)


if sys.argv[1] == "tree":
    tree()
elif sys.argv[1] == "showing":
    showing(sys.argv[2:])
else:
    sys.exit("unknown command")
