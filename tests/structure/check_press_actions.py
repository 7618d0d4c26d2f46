#!/usr/bin/env python3
"""Fails when a screen gives a second press action to a control that already has one.

A kit control whose file declares `Accessible.onPressAction` at its root (the kit's buttons run
their click on it) must not get another handler where it is used: QML connects both, so a screen
reader's press would run the action twice (a dialog closed twice pops the page beneath it, a page
opened twice). Where a control is used, its action goes into pressAction / onClicked only.

It also fails when a press action does not ask whether its control is enabled. A screen reader
presses through the accessibility tree whatever the control looks like: a control that is
disabled (beneath a dialog or a busy layer, which disable what they cover) must not act.
"""
import os
import re
import sys

HANDLER = re.compile(r'^(\s*)Accessible\.onPressAction\s*:')
OPENING = re.compile(r'^(\s*)([A-Z][A-Za-z0-9]*)\s*\{\s*$')


def qml_files(root):
    for folder, _, names in os.walk(os.path.join(root, 'app', 'ui')):
        for name in names:
            if name.endswith('.qml'):
                yield os.path.join(folder, name)


def controls_with_own_action(files):
    owners = set()
    for path in files:
        for line in open(path, encoding='utf-8'):
            match = HANDLER.match(line)
            if match and len(match.group(1)) == 4:  # on the file's root object
                owners.add(os.path.splitext(os.path.basename(path))[0])
    return owners


def second_handlers(path, owners):
    faults = []
    lines = open(path, encoding='utf-8').read().split('\n')
    for number, line in enumerate(lines):
        match = OPENING.match(line)
        if not match or match.group(2) not in owners:
            continue
        indent = len(match.group(1))
        for inner in lines[number + 1:]:
            if inner.strip() == '}' and len(inner) - len(inner.lstrip()) == indent:
                break
            handler = HANDLER.match(inner)
            if handler and len(handler.group(1)) == indent + 4:
                faults.append('%s:%d: %s gets a second press action' % (path, number + 1, match.group(2)))
    return faults


def unguarded_handlers(path):
    faults = []
    for number, line in enumerate(open(path, encoding='utf-8')):
        if HANDLER.match(line) and not re.search(r'\bif \([A-Za-z_][A-Za-z0-9_]*\.enabled\)', line):
            faults.append('%s:%d: a press action that does not ask whether its control is enabled' % (path, number + 1))
    return faults


def main(root):
    files = list(qml_files(root))
    owners = controls_with_own_action(files)
    faults = [fault for path in files for fault in second_handlers(path, owners)]
    faults += [fault for path in files for fault in unguarded_handlers(path)]
    for fault in faults:
        print(fault)
    print('%d controls with their own press action checked in %d files' % (len(owners), len(files)))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.getcwd()))
