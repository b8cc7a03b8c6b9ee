#!/usr/bin/python3
"""checklayers.py on small made-up source trees: each row is a tree, whether
the checker must pass it, and the include lines it must name."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'checklayers.py')

# Files every tree holds: rooms that include only what they may.
BASE = {
    'main.cpp': '#include "app/app.h"\n',
    'app/app.h': '#pragma once\n#include "dialogs/zevdialog.h"\n#include "ftp/ftpsession.h"\n',
    'dialogs/zevdialog.h': '#pragma once\n#include "device/devicelink.h"\n#include <QDialog>\n',
    'ftp/ftpsession.h': '#pragma once\n#include "ftp/ftpcontrol.h"\n#include <QTcpSocket>\n',
    'ftp/ftpcontrol.h': '#pragma once\n',
    'device/devicelink.h': '#pragma once\n#include "foundation/globals.h"\n',
    'foundation/globals.h': '#pragma once\n#include <QString>\n',
}

# name, files added to BASE, whether the checker passes the tree, the
# include lines ("file:line") it must report.
ROWS = [
    ('every include points down', {}, True, []),
    ('config builds on dialogs',
     {'config/faulttablewindow.cpp': '#include "config/faulttablewindow.h"\n#include "dialogs/zevdialog.h"\n',
      'config/faulttablewindow.h': '#pragma once\n'},
     True, []),
    ('upward: device includes app',
     {'device/poll.cpp': '#include "device/devicelink.h"\n#include "app/app.h"\n'},
     False, ['device/poll.cpp:2']),
    ('upward through a relative path',
     {'foundation/clock.cpp': '#include "foundation/globals.h"\n#include "../device/devicelink.h"\n'},
     False, ['foundation/clock.cpp:2']),
    ('sideways: firmware includes dialogs',
     {'firmware/loadwindow.cpp': '#include <QTimer>\n#include "dialogs/zevdialog.h"\n'},
     False, ['firmware/loadwindow.cpp:2']),
    ('the refinement goes one way: dialogs includes config',
     {'config/configfile.h': '#pragma once\n',
      'dialogs/aboutwindow.cpp': '#include "config/configfile.h"\n'},
     False, ['dialogs/aboutwindow.cpp:1']),
    ('ftp includes a room below it',
     {'ftp/ftpcontrol.cpp': '#include "ftp/ftpcontrol.h"\n#include "foundation/globals.h"\n'},
     False, ['ftp/ftpcontrol.cpp:2']),
]


def make_tree(root, files):
    for relative, text in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', encoding='utf-8') as out:
            out.write(text)


def reported(output):
    """The "file:line" of every include line the checker names."""
    lines = []
    for line in output.splitlines():
        parts = line.split(':')
        if len(parts) >= 3 and parts[1].isdigit():
            lines.append(parts[0] + ':' + parts[1])
    return lines


class CheckLayersTest(unittest.TestCase):
    def test_rows(self):
        for name, files, passes, wrong in ROWS:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                make_tree(root, {**BASE, **files})
                run = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True, timeout=60)
                self.assertEqual(run.returncode, 0 if passes else 1, run.stdout + run.stderr)
                self.assertEqual(reported(run.stdout), wrong, run.stdout)

    def test_every_file_is_read(self):
        # A checker that finds no files would pass every tree.
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, BASE)
            run = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True, timeout=60)
            self.assertIn('%d files checked' % len(BASE), run.stdout)


if __name__ == '__main__':
    unittest.main()
