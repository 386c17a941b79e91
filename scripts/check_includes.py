#!/usr/bin/env python3
"""Checks the include graph of the layers host/ < runtime/ < bindings/.

Fails (exit status 1, one line per fault) when an include
  - holds a ".." path component (it would reach past the layer's include root),
  - names a file of a layer above the including file's own, or
  - closes a cycle between components. A component is a header with the source file of
    the same name beside it (runtime/py_own.h and runtime/py_own.cpp), so a source that
    includes the header whose own source includes its header is a cycle, too.
Usage: check_includes.py [ROOT]   (ROOT defaults to the repository of this script)
"""
import os
import re
import sys

LAYERS = ("host", "runtime", "bindings")
SUFFIXES = (".h", ".hpp", ".inc", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def scan(root):
    """Returns ({file: [(line, spelled, target or None)]}, [faults]); files are
    root-relative paths with "/" separators."""
    edges, faults = {}, []
    for rank, layer in enumerate(LAYERS):
        top = os.path.join(root, layer)
        if not os.path.isdir(top):
            continue
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                edges[rel] = []
                with open(path, encoding="utf-8", errors="replace") as f:
                    for lineno, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        spelled = m.group(2)
                        where = "%s:%d: %s" % (rel, lineno, spelled)
                        parts = spelled.split("/")
                        if ".." in parts:
                            faults.append("%s: '..' in an include" % where)
                            continue
                        if parts[0] in LAYERS:
                            if LAYERS.index(parts[0]) > rank:
                                faults.append("%s: %s/ includes the layer above it, %s/"
                                              % (where, layer, parts[0]))
                            target = spelled
                        elif m.group(1) == '"':
                            # A quoted include is first looked up beside the file.
                            local = os.path.relpath(os.path.join(dirpath, spelled), root)
                            target = local.replace(os.sep, "/")
                        else:
                            target = None
                        if target is not None and not os.path.isfile(os.path.join(root, target)):
                            target = None
                        edges[rel].append((lineno, spelled, target))
    return edges, faults


def components(edges):
    """The include graph between components (a file's path without its suffix)."""
    graph = {}
    for path, includes in edges.items():
        node = os.path.splitext(path)[0]
        targets = graph.setdefault(node, [])
        for lineno, spelled, target in includes:
            if target is not None and os.path.splitext(target)[0] != node:
                targets.append((lineno, spelled, os.path.splitext(target)[0]))
    return graph


def cycles(edges):
    """Strongly connected components of more than one node (Tarjan's algorithm, iterative)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, 0)]
        while work:
            node, i = work.pop()
            if i == 0:
                index[node] = low[node] = counter[0]
                counter[0] += 1
                stack.append(node)
                on_stack.add(node)
            targets = [t for _, _, t in edges.get(node, ()) if t in edges]
            if i < len(targets):
                work.append((node, i + 1))
                nxt = targets[i]
                if nxt not in index:
                    work.append((nxt, 0))
                elif nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
                continue
            if low[node] == index[node]:
                comp = []
                while True:
                    n = stack.pop()
                    on_stack.discard(n)
                    comp.append(n)
                    if n == node:
                        break
                if len(comp) > 1:
                    found.append(sorted(comp))
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
    return found


def check(root):
    edges, faults = scan(root)
    for comp in cycles(components(edges)):
        faults.append("include cycle: %s" % " <-> ".join(comp))
    return faults


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = check(root)
    for fault in faults:
        print("check_includes: " + fault, file=sys.stderr)
    if not faults:
        print("check_includes: the includes of %s/ are layered and acyclic" % "/, ".join(LAYERS))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
