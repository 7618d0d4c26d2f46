#!/usr/bin/env python3
"""Fails when an include in the client library runs from a lower floor of the house to a higher one.

Floors, lowest first (a folder may include its own floor and those below it):
  utils                                   the ground floor: no project includes from above
  engine, platform                        the engine and the platform facilities' interfaces
  records, config, router, i18n, theme    records, configuration, routing, translation, the look
  services                                long-lived services
  providers, screens, command_line        the state holders the screens bind to, the screens'
                                          own rules (document filling, resend countdown, code entry),
                                          and the command line's commands run against the providers
  (app/core itself)                       the composition root: app_main, set_up_di
"""
import os
import re
import sys

FLOORS = {
    'utils': 0,
    'engine': 1, 'platform': 1,
    'records': 2, 'config': 2, 'router': 2, 'i18n': 2, 'theme': 2,
    'services': 3,
    'providers': 4, 'screens': 4, 'command_line': 4,
    '': 5,
}

def floor_of(path):
    top = path.split('/')[0] if '/' in path else ''
    return top, FLOORS.get(top)

def main(root):
    core = os.path.join(root, 'app', 'core')
    wrong = []
    for folder, _, files in os.walk(core):
        for name in files:
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, core)
            here, level = floor_of(rel)
            if level is None:
                wrong.append(f'{rel}: folder "{here}" has no floor in the house')
                continue
            with open(path, encoding='utf-8') as source:
                for number, line in enumerate(source, 1):
                    match = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                    if not match:
                        continue
                    there, other = floor_of(match.group(1))
                    if other is not None and other > level and there != here:
                        wrong.append(f'{rel}:{number}: includes {match.group(1)} from a higher floor')
    for line in wrong:
        print(line)
    print(f'{len(wrong)} includes run up the house')
    return 1 if wrong else 0

if __name__ == '__main__':
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..')))
