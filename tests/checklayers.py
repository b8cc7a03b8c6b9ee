#!/usr/bin/python3
"""Fails when a file of the program includes a room above its own.

The rooms stand in layers (README, "Layout"). A room includes its own files
and the rooms of the layers below it, never a room of its own layer or one
above it, with the two refinements the layout names: ftp/ is a library and
includes no other room, and config/ builds its windows on the window base of
dialogs/. Tests, tools and benchmarks sit above everything and are not
checked.

Usage: checklayers.py SOURCE_DIR
"""
import os
import re
import sys

# Bottom first.
LAYERS = [
    ['foundation'],
    ['device'],
    ['dialogs', 'firmware', 'config', 'help', 'ftp'],
    ['app'],
    ['main.cpp'],
]
ALSO_ALLOWED = {'config': {'dialogs'}}
INCLUDES_NO_OTHER_ROOM = {'ftp'}

ROOMS = [room for layer in LAYERS for room in layer]
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def allowed_rooms(room):
    if room in INCLUDES_NO_OTHER_ROOM:
        return {room}
    rank = next(i for i, layer in enumerate(LAYERS) if room in layer)
    allowed = {room} | ALSO_ALLOWED.get(room, set())
    for layer in LAYERS[:rank]:
        allowed.update(layer)
    return allowed


def room_of(relative_path):
    first = relative_path.split('/', 1)[0]
    return first if first in ROOMS else None


def files_of(source_dir, room):
    path = os.path.join(source_dir, room)
    if os.path.isfile(path):
        yield room
        return
    for folder, _, names in os.walk(path):
        for name in sorted(names):
            if name.endswith(('.h', '.cpp')):
                yield os.path.relpath(os.path.join(folder, name), source_dir)


def included_room(source_dir, including_file, target):
    """The room an include line reaches: its first folder, after resolving a
    path relative to the including file's folder; None for Qt and the
    standard library."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including_file), target))
    if not beside.startswith('..') and os.path.exists(os.path.join(source_dir, beside)):
        return room_of(beside.replace(os.sep, '/'))
    return room_of(os.path.normpath(target).replace(os.sep, '/'))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    source_dir = sys.argv[1]
    wrong = []
    checked = 0
    for room in ROOMS:
        allowed = allowed_rooms(room)
        for relative in files_of(source_dir, room):
            checked += 1
            with open(os.path.join(source_dir, relative), encoding='utf-8') as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = included_room(source_dir, relative, match.group(1))
                    if target and target not in allowed:
                        wrong.append('%s:%d: %s includes %s (%s); %s may include only %s'
                                     % (relative, number, room, target, match.group(1), room,
                                        ', '.join(sorted(allowed))))
    for line in wrong:
        print(line)
    if wrong:
        print('%d include lines point up or sideways between rooms' % len(wrong))
        return 1
    print('%d files checked: every include points down' % checked)
    return 0


if __name__ == '__main__':
    sys.exit(main())
