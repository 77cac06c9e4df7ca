#!/usr/bin/env python3
"""Checks every #include of the source tree against the layers and arrows of a rules file.

    check_includes.py <source root> <rules file> [--headers <set>=<folder>]... [--plant <file> <include>]

Prints one line per include that goes against the rules and exits 1 if there is any. --headers names
the folder of a set of headers from outside the tree that the rules forbid somewhere (every set the
rules name must be given). --plant adds one include to a file as if it were written there (how the
test shows that a wrong arrow is caught).
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.inc', '.mm')


def read_rules(path):
    layers, allow, deny, forbid, roots, exceptions = [], {}, {}, {}, [], set()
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
            elif kind == 'forbid' and '->' in words[2:] and words.index('->') == len(words) - 2:
                for layer in words[1:-2]:
                    forbid.setdefault(layer, set()).add(words[-1])
            else:
                sys.exit(f'{path}:{number}: not a rule: {line.strip()}')
    names = {name for name, _ in layers}
    for table in (allow, deny):
        for source, targets in table.items():
            for name in {source} | targets:
                if name not in names:
                    sys.exit(f'{path}: unknown layer {name}')
    for name in forbid:
        if name not in names:
            sys.exit(f'{path}: unknown layer {name}')
    return layers, allow, deny, forbid, roots, exceptions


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


def in_set(target, folder):
    """Whether an include of a header from outside the tree names one of the set in `folder`."""
    return target.startswith(os.path.basename(folder) + '/') or os.path.isfile(os.path.join(folder, target))


def main(argv):
    args, header_sets, planted = argv[3:], {}, {}
    while args:
        if args[0] == '--headers' and len(args) >= 2 and '=' in args[1]:
            name, folder = args[1].split('=', 1)
            if not os.path.isdir(folder):
                sys.exit(f'no header folder {folder} for the set {name}')
            header_sets[name] = os.path.normpath(folder)
            args = args[2:]
        elif args[0] == '--plant' and len(args) >= 3:
            planted[args[1]] = args[2]
            args = args[3:]
        else:
            break
    if len(argv) < 3 or args:
        print(__doc__, file=sys.stderr)
        return 2
    root, rules = argv[1], argv[2]
    layers, allow, deny, forbid, roots, exceptions = read_rules(rules)
    for name in set().union(*forbid.values()) - header_sets.keys():
        sys.exit(f'{rules}: the folder of the header set {name} was not given (--headers {name}=<folder>)')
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
                if resolved is None:
                    for name in sorted(forbid.get(source, ())):
                        if in_set(target, header_sets[name]):
                            wrong.append(f'{path}: {source} may not include {name} headers ({target})')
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
