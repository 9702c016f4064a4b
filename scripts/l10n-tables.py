#!/usr/bin/env python3
"""Reads, checks and rewrites the translation tables in src/foundation/l10n/.

Each table is one JSON file: {"columns": [...], "rows": [[key, zh-Hant, en, ja, ko, de], ...]}, written
one row per line so that diffs show one row per change. A row may end with one more cell, the Simplified
Chinese shown instead of the key (see README.md beside the tables).

    scripts/l10n-tables.py format            # rewrite every table in the canonical layout
    scripts/l10n-tables.py add TABLE ROW.json # append rows (a JSON list of rows) to TABLE, then format
    scripts/l10n-tables.py check             # duplicate keys, row widths, keys held by several tables
"""
import json
import pathlib
import sys

FOLDER = pathlib.Path(__file__).resolve().parent.parent / "src" / "foundation" / "l10n"
ORDER = ["Strings", "Strings2", "Strings3", "Strings4", "StringsRuntime", "StringsRevamp", "StringsActivities"]
COLUMNS = ["zh-Hans", "zh-Hant", "en", "ja", "ko", "de"]


def read(name):
    path = FOLDER / f"{name}.json"
    if not path.exists():
        return []
    data = json.loads(path.read_text(encoding="utf-8"))
    if data.get("columns") != COLUMNS:
        sys.exit(f"{path}: columns must be {COLUMNS}")
    return data["rows"]


def write(name, rows):
    lines = [json.dumps(row, ensure_ascii=False) for row in rows]
    body = ",\n".join("    " + line for line in lines)
    text = '{\n  "columns": ' + json.dumps(COLUMNS) + ',\n  "rows": [\n' + body + ("\n" if lines else "") + "  ]\n}\n"
    (FOLDER / f"{name}.json").write_text(text, encoding="utf-8")


def check():
    ok = True
    owners = {}
    for name in ORDER:
        seen = set()
        for row in read(name):
            key = row[0]
            if key in seen:
                print(f"{name}: key repeated: {key!r}")
                ok = False
            seen.add(key)
            if len(row) not in (len(COLUMNS), len(COLUMNS) + 1):
                print(f"{name}: {key!r} has {len(row)} cells, expected {len(COLUMNS)} (or one more: the shown key)")
                ok = False
            owners.setdefault(key, []).append(name)
    for key, names in owners.items():
        if len(names) > 1:
            print(f"shared by {', '.join(names)} ({names[0]} wins): {key!r}")
    return ok


def main(argv):
    if len(argv) < 2 or argv[1] not in ("format", "add", "check"):
        sys.exit(__doc__)
    if argv[1] == "format":
        for name in ORDER:
            write(name, read(name))
    elif argv[1] == "add":
        name, source = argv[2], pathlib.Path(argv[3])
        if name not in ORDER:
            sys.exit(f"unknown table {name}; tables: {', '.join(ORDER)}")
        write(name, read(name) + json.loads(source.read_text(encoding="utf-8")))
    else:
        sys.exit(0 if check() else 1)


if __name__ == "__main__":
    main(sys.argv)
