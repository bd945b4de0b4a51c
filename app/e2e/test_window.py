#!/usr/bin/env python3
"""The end-to-end test's target: a GTK window with a plain and a password entry that fills the
screen and counts the clicks it receives, driven by one command per line on standard input,
answering one JSON line per command."""
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import GLib, Gdk, GdkX11, Gtk  # noqa: E402,F401  (GdkX11 gives windows their X id)

window = Gtk.Window(title="orvane e2e target")
window.set_wmclass("orvane-e2e-target", "OrvaneE2eTarget")
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
entries = {"plain": Gtk.Entry(), "password": Gtk.Entry()}
entries["password"].set_visibility(False)
for e in entries.values():
    box.pack_start(e, False, False, 4)
window.add(box)
window.set_default_size(400, 120)
# It fills the screen, so that whatever shows above it (the pill) has it underneath.
window.maximize()
clicks = [0]
window.add_events(Gdk.EventMask.BUTTON_PRESS_MASK)


def on_press(widget, event):
    clicks[0] += 1
    return False


window.connect("button-press-event", on_press)
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)


def answer(value):
    sys.stdout.write(json.dumps(value) + "\n")
    sys.stdout.flush()


def command(line):
    words = line.rstrip("\n").split(" ", 1)
    name, arg = words[0], (words[1] if len(words) > 1 else "")
    if name == "focus":
        window.present_with_time(Gdk.CURRENT_TIME)
        window.get_window().focus(Gdk.CURRENT_TIME)
        entries[arg].grab_focus()
        answer(True)
    elif name == "text":
        answer(entries[arg].get_text())
    elif name == "clear":
        for e in entries.values():
            e.set_text("")
        answer(True)
    elif name == "setclip":
        clipboard.set_text(arg, -1)
        answer(True)
    elif name == "clip":
        answer(clipboard.wait_for_text())
    elif name == "targets":
        ok, atoms = clipboard.wait_for_targets()
        answer(sorted(a.name() for a in atoms) if ok else [])
    elif name == "clicks":
        answer(clicks[0])
    elif name == "xid":
        answer(window.get_window().get_xid())
    elif name == "quit":
        answer(True)
        Gtk.main_quit()
    else:
        answer({"error": "unknown command " + name})


def on_input(source, condition):
    line = sys.stdin.readline()
    if not line:
        Gtk.main_quit()
        return False
    command(line)
    return True


window.show_all()
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
answer("ready")
Gtk.main()
