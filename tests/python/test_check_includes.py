"""The include-graph check of scripts/check_includes.py on small trees of its own."""
import importlib.util
import os
import shutil
import tempfile
import unittest

_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                       "check_includes.py")
_spec = importlib.util.spec_from_file_location("check_includes", _SCRIPT)
check_includes = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(check_includes)

# A layered, acyclic tree every case starts from.
_BASE = {
    "host/h.h": "#pragma once\n#include <string>\n",
    "host/h.cpp": '#include "host/h.h"\n',
    "runtime/a.h": '#pragma once\n#include "host/h.h"\n',
    "runtime/a.cpp": '#include "runtime/a.h"\n#include "runtime/b.h"\n',
    "runtime/b.h": "#pragma once\n#include <Python.h>\n",
    "bindings/m.cpp": '#include "runtime/a.h"\n#include "bindings/m.h"\n',
    "bindings/m.h": "#pragma once\n",
    "bindings/n.h": "#pragma once\n",
}


class CheckIncludesTest(unittest.TestCase):
    def faults(self, changed=None):
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        files = dict(_BASE)
        files.update(changed or {})
        for rel, text in files.items():
            path = os.path.join(root, rel)
            if not os.path.isdir(os.path.dirname(path)):
                os.makedirs(os.path.dirname(path))
            with open(path, "w") as f:
                f.write(text)
        return check_includes.check(root)

    def test_layered_tree_passes(self):
        self.assertEqual(self.faults(), [])

    def test_faults(self):
        cases = [
            ("dot-dot", {"runtime/b.h": '#include "../bindings/m.h"\n'}, "'..' in an include"),
            ("dot-dot in a layer path", {"bindings/m.h": '#include "runtime/../host/h.h"\n'},
             "'..' in an include"),
            ("up a layer", {"host/h.cpp": '#include "runtime/b.h"\n'}, "host/ includes the layer above it"),
            ("up a layer, angle form", {"runtime/b.h": "#include <bindings/n.h>\n"},
             "runtime/ includes the layer above it"),
            # b.h -> a.h, while a.h's own source includes b.h: a cycle between components.
            ("component cycle", {"runtime/b.h": '#  include "runtime/a.h"\n'},
             "include cycle: runtime/a <-> runtime/b"),
            ("headers beside each other", {"runtime/b.h": '#include "a.h"\n', "runtime/a.h": '#include "b.h"\n'},
             "include cycle: runtime/a <-> runtime/b"),
        ]
        for name, changed, expected in cases:
            with self.subTest(name):
                faults = self.faults(changed)
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(expected, faults[0])


if __name__ == "__main__":
    unittest.main()
