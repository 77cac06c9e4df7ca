#!/usr/bin/env python3
"""Checks every #include of the source tree against the layers and arrows of a rules file.

    check_includes.py <source root> <rules file> [--plant <file> <include>]

Prints one line per include that goes against the rules and exits 1 if there is any. --plant adds
one include to a file as if it were written there (how the test shows that a wrong arrow is caught).
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.inc', '.mm')


def read_rules(path):
    layers, allow, deny, roots, exceptions = [], {}, {}, [], set()
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            words = line.split('#', 1)[0].split()
            if not words:
                continue
            kind = words[0]
            if kind == 'layer' and len(words) >= 3:
                layers.append((words[1], words[2:]))
            elif kind == 'except' and len(words) == 3:
                exceptions.add((words[1], words[2]))
            elif kind == 'root':
                roots.extend(words[1:])
            elif kind in ('allow', 'deny') and len(words) >= 3 and words[2] == '->':
                (allow if kind == 'allow' else deny)[words[1]] = set(words[3:])
            else:
                sys.exit(f'{path}:{number}: not a rule: {line.strip()}')
    names = {name for name, _ in layers}
    for table in (allow, deny):
        for source, targets in table.items():
            for name in {source} | targets:
                if name not in names:
                    sys.exit(f'{path}: unknown layer {name}')
    return layers, allow, deny, roots, exceptions


def layer_of(path, layers):
    for name, prefixes in layers:
        if any(path.startswith(prefix) for prefix in prefixes):
            return name
    return None


def resolve(root, including, target, roots):
    """The repository path an include names, or None for headers outside the tree."""
    folders = [os.path.dirname(including), including.split('/', 1)[0]] + roots
    for folder in folders:
        candidate = os.path.normpath(os.path.join(folder, target))
        if not candidate.startswith('..') and os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, '/')
    return None


def main(argv):
    if len(argv) not in (3, 6) or (len(argv) == 6 and argv[3] != '--plant'):
        print(__doc__, file=sys.stderr)
        return 2
    root, rules = argv[1], argv[2]
    layers, allow, deny, roots, exceptions = read_rules(rules)
    planted = {argv[4]: argv[5]} if len(argv) == 6 else {}
    wrong = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [d for d in subfolders if not d.startswith('.') and d not in ('build', 'tests', 'bench')]
        for name in files:
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, '/')
            source = layer_of(path, layers)
            if source is None:
                continue
            with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
                targets = INCLUDE.findall(f.read())
            if path in planted:
                targets.append(planted[path])
            for target in targets:
                resolved = resolve(root, path, target, roots)
                destination = layer_of(resolved, layers) if resolved else None
                if destination is None or destination == source or (path, target) in exceptions:
                    continue
                if source in allow and destination not in allow[source]:
                    wrong.append(f'{path}: {source} may not include {destination} ({target})')
                elif destination in deny.get(source, ()):
                    wrong.append(f'{path}: {source} may not include {destination} ({target})')
    for line in sorted(wrong):
        print(line)
    return 1 if wrong else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
