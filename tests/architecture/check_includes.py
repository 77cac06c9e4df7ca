#!/usr/bin/env python3
"""Checks every #include of the source tree against the layers and arrows of a rules file.

    check_includes.py <source root> <rules file> [--headers <set>=<folder>]... [--plant <file> <include>]...
                      [--rule <line>]...

Prints one line per include that goes against the rules, and one per rule that names a path the tree
no longer has, and exits 1 if there is any. --headers names the folder of a set of headers from outside
the tree that the rules forbid somewhere (every set the rules name must be given). --plant adds one
include to a file as if it were written there, --rule one line to the rules as if it were written
there (how the test shows that a wrong arrow or a stale rule is caught).
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.inc', '.mm')
# Folders of the tree that hold no product code: their files are not checked, nor those of any CMake build
# folder (build-fuzz, say), whose generated sources belong to no layer.
UNCHECKED_FOLDERS = ('build', 'tests', 'bench')


def read_rules(path, extra_lines):
    layers, allow, forbid, roots, exceptions = [], {}, {}, [], set()
    with open(path, encoding='utf-8') as f:
        lines = list(enumerate(f, 1)) + [('--rule', line) for line in extra_lines]
    for number, line in lines:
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
        elif kind == 'allow' and len(words) >= 3 and words[2] == '->':
            allow[words[1]] = set(words[3:])
        elif kind == 'forbid' and '->' in words[2:] and words.index('->') == len(words) - 2:
            for layer in words[1:-2]:
                forbid.setdefault(layer, set()).add(words[-1])
        else:
            sys.exit(f'{path}:{number}: not a rule: {line.strip()}')
    names = {name for name, _ in layers}
    for source, targets in allow.items():
        for name in {source} | targets:
            if name not in names:
                sys.exit(f'{path}: unknown layer {name}')
    for name in forbid:
        if name not in names:
            sys.exit(f'{path}: unknown layer {name}')
    # Every layer says what it may reach: a layer without the line would reach everything.
    for name in sorted(names - allow.keys()):
        sys.exit(f'{path}: the layer {name} has no allow rule')
    return layers, allow, forbid, roots, exceptions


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


def source_files(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [d for d in subfolders if not d.startswith('.') and d not in UNCHECKED_FOLDERS
                         and not os.path.isfile(os.path.join(folder, d, 'CMakeCache.txt'))]
        for name in files:
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, '/')


def stale_rules(root, paths, layers, roots, exceptions, includes_of):
    """Rules that name a path the tree no longer has: such a rule can no longer catch anything."""
    stale = []
    for folder in roots:
        if not os.path.isdir(os.path.join(root, folder)):
            stale.append(f'root {folder}: names no folder of the tree')
    for name, prefixes in layers:
        for prefix in prefixes:
            if not any(path.startswith(prefix) for path in paths):
                stale.append(f'layer {name} {prefix}: names no file of the tree')
    for path, target in sorted(exceptions):
        if path not in includes_of or target not in includes_of[path]:
            stale.append(f'except {path} {target}: names no include of the tree')
    return stale


def main(argv):
    args, header_sets, planted, extra_rules = argv[3:], {}, {}, []
    while args:
        if args[0] == '--headers' and len(args) >= 2 and '=' in args[1]:
            name, folder = args[1].split('=', 1)
            if not os.path.isdir(folder):
                sys.exit(f'no header folder {folder} for the set {name}')
            header_sets[name] = os.path.normpath(folder)
            args = args[2:]
        elif args[0] == '--plant' and len(args) >= 3:
            planted.setdefault(args[1], []).append(args[2])
            args = args[3:]
        elif args[0] == '--rule' and len(args) >= 2:
            extra_rules.append(args[1])
            args = args[2:]
        else:
            break
    if len(argv) < 3 or args:
        print(__doc__, file=sys.stderr)
        return 2
    root, rules = argv[1], argv[2]
    layers, allow, forbid, roots, exceptions = read_rules(rules, extra_rules)
    for name in set().union(*forbid.values()) - header_sets.keys():
        sys.exit(f'{rules}: the folder of the header set {name} was not given (--headers {name}=<folder>)')
    paths = sorted(source_files(root))
    for path in planted:
        if path not in paths:
            sys.exit(f'--plant {path}: no source file of the tree')
    wrong, includes_of = [], {}
    for path in paths:
        source = layer_of(path, layers)
        if source is None:
            wrong.append(f'{path}: belongs to no layer')
            continue
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
            targets = INCLUDE.findall(f.read()) + planted.get(path, [])
        includes_of[path] = set(targets)
        for target in targets:
            resolved = resolve(root, path, target, roots)
            if resolved is None:
                for name in sorted(forbid.get(source, ())):
                    if in_set(target, header_sets[name]):
                        wrong.append(f'{path}: {source} may not include {name} headers ({target})')
                continue
            destination = layer_of(resolved, layers)
            if destination == source or (path, target) in exceptions:
                continue
            if destination is None or destination not in allow[source]:
                wrong.append(f'{path}: {source} may not include {destination or resolved} ({target})')
    wrong += stale_rules(root, paths, layers, roots, exceptions, includes_of)
    for line in sorted(wrong):
        print(line)
    return 1 if wrong else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
