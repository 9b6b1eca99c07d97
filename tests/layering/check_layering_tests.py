#!/usr/bin/env python3
"""The layering check against the build's library list: on a copy of the tree's *.cmake fragments,
the check passes as the tree stands and fails, naming the library, on each kind of mismatch.

    check_layering_tests.py SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else
                             os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CHECK = os.path.join(SOURCE_DIR, "scripts", "check-layering")
FOLDERS = ("platform", "Shared", "Core", "TarvoShareExtension", "TarvoWidgets", "TarvoNotificationExtension")
SHARE = "TarvoShareExtension/Share"


def copy_fragments(into):
    """The fragments alone (no source, so only the build's side is checked), folders and all."""
    for folder in FOLDERS:
        for base, _, files in os.walk(os.path.join(SOURCE_DIR, folder)):
            rel = os.path.relpath(base, SOURCE_DIR)
            os.makedirs(os.path.join(into, rel), exist_ok=True)
            for name in files:
                if name.endswith(".cmake"):
                    shutil.copy(os.path.join(base, name), os.path.join(into, rel, name))


def run_check(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


def edit(root, rel, old, new):
    path = os.path.join(root, rel)
    with open(path) as f:
        text = f.read()
    if old not in text:
        raise AssertionError(f"{rel} no longer holds {old!r}: the case needs another edit")
    with open(path, "w") as f:
        f.write(text.replace(old, new, 1))


def add_fragment(root, rel, text):
    os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
    with open(os.path.join(root, rel), "a") as f:
        f.write(text)


class TableAgreesWithTheBuild(unittest.TestCase):
    def test_the_fragments_as_they_stand_agree(self):
        root = tempfile.mkdtemp(prefix="layering-")
        self.addCleanup(shutil.rmtree, root)
        copy_fragments(root)
        r = run_check(root)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_each_mismatch_fails_naming_the_library(self):
        cases = [
            ("a link the table has is missing from the build",
             lambda root: edit(root, f"{SHARE}/Insight/share_insight.cmake", "    tarvo_share_settings\n", ""),
             "share_insight.cmake:0: Insight/ builds on Settings/ in the layering table, but its libraries "
             "(tarvo_share_insight, tarvo_share_smart_rules) never link Settings/'s (tarvo_share_settings)"),
            ("a link the table does not allow, reached through another library",
             lambda root: add_fragment(root, f"{SHARE}/Picker/share_picker.cmake",
                                       "target_link_libraries(tarvo_share_picker_rules PUBLIC tarvo_share_drafts)\n"),
             "Picker/'s libraries (tarvo_share_picker, tarvo_share_picker_rules) link Drafts/'s (tarvo_share_drafts), "
             "which the layering table does not let Picker/ build on"),
            ("a concern's library the table does not know",
             lambda root: add_fragment(root, f"{SHARE}/Shelf/share_shelf.cmake",
                                       "tarvo_library(tarvo_share_shelf\n  SOURCES x.cpp\n  LIBS tarvo_share_model)\n"),
             "declares tarvo_share_shelf for Shelf/, a concern the layering table does not know"),
            ("a concern of the table with no library",
             lambda root: os.remove(os.path.join(root, SHARE, "Drafts", "share_drafts.cmake")),
             "Drafts:0: declares no library in its *.cmake fragment, though the layering table lists it"),
            ("a library of a lower folder linking a program's",
             lambda root: edit(root, "Shared/shared.cmake", "LIBS", "LIBS\n    tarvo_remote"),
             "tarvo_shared links tarvo_remote (TarvoShareExtension/): Shared/ builds only on Shared, platform"),
        ]
        for name, change, expected in cases:
            with self.subTest(name):
                root = tempfile.mkdtemp(prefix="layering-case-")
                try:
                    copy_fragments(root)
                    change(root)
                    r = run_check(root)
                    self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                    self.assertIn(expected, r.stdout)
                finally:
                    shutil.rmtree(root)


if __name__ == "__main__":
    unittest.main()
