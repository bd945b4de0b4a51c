#!/usr/bin/env python3
"""The end-to-end test's clipboard manager: it keeps the clipboard only when its owner hands it
over (a SAVE_TARGETS request to the CLIPBOARD_MANAGER selection, what a GTK program sends as it
exits), never by copying it behind the owner's back. It then owns CLIPBOARD itself and answers
for the saved targets. Prints "ready" once it owns CLIPBOARD_MANAGER, and one line per save."""
import select
import sys
import time

from Xlib import X, Xatom, display
from Xlib.protocol import event

FETCH_TIMEOUT = 3.0
META = {"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "DELETE", "INSERT_PROPERTY", "INSERT_SELECTION"}

d = display.Display()
root = d.screen().root
win = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
atom = d.intern_atom
CLIPBOARD, MANAGER, SAVE, TARGETS = atom("CLIPBOARD"), atom("CLIPBOARD_MANAGER"), atom("SAVE_TARGETS"), atom("TARGETS")
INCOMING = atom("_E2E_KEEPER")
saved = {}  # target atom -> (type atom, format, bytes)
deferred = []  # events seen while waiting for a conversion


def next_event(deadline):
    while True:
        if d.pending_events():
            return d.next_event()
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        select.select([d.fileno()], [], [], left)


def fetch(target):
    """The owner's answer for `target`, or None."""
    win.delete_property(INCOMING)
    win.convert_selection(CLIPBOARD, target, INCOMING, X.CurrentTime)
    d.flush()
    deadline = time.monotonic() + FETCH_TIMEOUT
    while True:
        e = next_event(deadline)
        if e is None:
            return None
        if e.type == X.SelectionNotify and e.selection == CLIPBOARD and e.target == target:
            if e.property == X.NONE:
                return None
            p = win.get_full_property(INCOMING, X.AnyPropertyType)
            return (p.property_type, p.format, p.value) if p else None
        if e.type != X.PropertyNotify:
            deferred.append(e)


def save_clipboard():
    got = fetch(TARGETS)
    if not got:
        return {}
    out = {}
    for target in got[2]:
        if d.get_atom_name(target) in META:
            continue
        value = fetch(target)
        if value:
            out[target] = value
    return out


def reply(req, prop):
    notify = event.SelectionNotify(time=req.time, requestor=req.requestor, selection=req.selection,
                                   target=req.target, property=prop)
    req.requestor.send_event(notify)
    d.flush()


def serve(req):
    prop = req.property or req.target
    if req.selection == MANAGER:
        if req.target == TARGETS:
            req.requestor.change_property(prop, Xatom.ATOM, 32, [TARGETS, SAVE])
            return reply(req, prop)
        if req.target == SAVE:
            kept = save_clipboard()
            if kept:
                saved.clear()
                saved.update(kept)
                win.set_selection_owner(CLIPBOARD, X.CurrentTime)
                print("saved " + " ".join(sorted(d.get_atom_name(t) for t in kept)), flush=True)
            return reply(req, prop if kept else X.NONE)
        return reply(req, X.NONE)
    if req.selection == CLIPBOARD and saved:
        if req.target == TARGETS:
            req.requestor.change_property(prop, Xatom.ATOM, 32, [TARGETS, *saved])
            return reply(req, prop)
        if req.target in saved:
            kind, fmt, value = saved[req.target]
            req.requestor.change_property(prop, kind, fmt, value)
            return reply(req, prop)
    reply(req, X.NONE)


def main():
    win.set_selection_owner(MANAGER, X.CurrentTime)
    d.flush()
    if d.get_selection_owner(MANAGER) != win:
        print("could not own CLIPBOARD_MANAGER", flush=True)
        return 1
    print("ready", flush=True)
    while True:
        e = deferred.pop(0) if deferred else next_event(time.monotonic() + 3600)
        if e is None:
            continue
        if e.type == X.SelectionRequest:
            serve(e)
        elif e.type == X.SelectionClear and e.atom == CLIPBOARD:
            saved.clear()  # someone copied something new: theirs now


if __name__ == "__main__":
    sys.exit(main())
