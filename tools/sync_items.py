#!/usr/bin/env python3
"""Builds src/recommend/data/items.json from a Data Dragon item.json and the hand-set layer.

    tools/sync_items.py --item-data <ddragon>/item.json [--names <ddragon en_US>/item.json]
                        [--curated tools/items_curated.tsv]
                        [--output src/recommend/data/items.json]

Every item of the item data is written with its name, cost (gold.total) and buildsInto (into,
in order, repeats kept), isComponent when buildsInto is not empty, no answers and no damage
kind. The name data, an item.json of another patch or language, gives the name of every id it
lists (the newest item data at hand need not be in English); an id it lacks keeps the name of
the item data, and those ids are counted. The rows of the hand-set layer win over both for the
members they name; an id of the layer that the item data lacks is written from its row alone.
Every override is printed.
"""

import argparse
import json
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
ANSWERS = ("armor", "mr", "antiheal", "tenacity", "anti-shield", "anti-crit")
DAMAGE = ("ad", "ap", "mixed", "true")
U32_MAX = 4294967295
NOTE = (
    "Every item Data Dragon knows, with the cost the app compares spend against. `cost` is "
    "Data Dragon's gold.total \u2014 the whole build path \u2014 because the live game API "
    "reports only gold.base and summing that undercounts a finished item by roughly three "
    "quarters. `answers` and `damage` are curated judgement and never generated "
    "(tools/items_curated.tsv); every other member is derived from Data Dragon and rewritten "
    "by tools/sync_items.py."
)


class SyncError(Exception):
    pass


def u32(value):
    """The number of a decimal text or a whole JSON number that the tag reader takes as an
    unsigned 32-bit integer; None for anything else."""
    if isinstance(value, str):
        if not re.fullmatch(r"[0-9]+", value):
            return None
        value = int(value)
    if not isinstance(value, int) or isinstance(value, bool) or not 0 <= value <= U32_MAX:
        return None
    return value


def json_string(text):
    """A JSON string: quotes, backslashes and control characters escaped, the rest as is."""
    return json.dumps(text, ensure_ascii=False)


def read_curated(path):
    rows = {}
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        cells = line.split("\t")
        if len(cells) != 6:
            raise SyncError(f"{path}:{number}: expected 6 tab-separated columns, found {len(cells)}")
        item_id, name, cost, answers, damage, component = cells
        if u32(item_id) is None or u32(cost) is None:
            raise SyncError(f"{path}:{number}: id and cost must be decimal numbers of at most "
                            f"{U32_MAX}")
        answer_list = [] if answers == "-" else answers.split(",")
        for answer in answer_list:
            if answer not in ANSWERS:
                raise SyncError(f"{path}:{number}: unknown answer {answer!r}")
        if damage != "none" and damage not in DAMAGE:
            raise SyncError(f"{path}:{number}: unknown damage kind {damage!r}")
        if component not in ("true", "false"):
            raise SyncError(f"{path}:{number}: isComponent must be true or false")
        if int(item_id) in rows:
            raise SyncError(f"{path}:{number}: item {item_id} listed twice")
        rows[int(item_id)] = {
            "name": name,
            "cost": int(cost),
            "answers": answer_list,
            "damage": None if damage == "none" else damage,
            "isComponent": component == "true",
        }
    return rows


def read_item_data(path):
    document = json.loads(path.read_text(encoding="utf-8"))
    version = document.get("version")
    if not isinstance(version, str) or not version:
        raise SyncError(f"{path}: no version")
    items = {}
    for key, item in document.get("data", {}).items():
        if u32(key) is None:
            raise SyncError(f"{path}: item key {key!r} is not an id")
        try:
            cost = item["gold"]["total"]
            name = item["name"]
        except (KeyError, TypeError):
            raise SyncError(f"{path}: item {key} has no name or gold.total") from None
        if not isinstance(name, str):
            raise SyncError(f"{path}: item {key} has a name that is not a text")
        if isinstance(cost, str) or u32(cost) is None:
            raise SyncError(f"{path}: item {key} has a gold.total that is not a whole number "
                            f"from 0 to {U32_MAX}")
        into = item.get("into", [])
        # Item data lists the ids as texts; a text of digits is the only form taken.
        if not isinstance(into, list) or any(not isinstance(i, str) or u32(i) is None
                                             for i in into):
            raise SyncError(f"{path}: item {key} has an into that is not a list of item ids")
        items[int(key)] = {"name": name, "cost": cost, "into": [int(i) for i in into]}
    return version, items


def rename(item_data, names):
    """The item data with the name of each id that `names` lists; the ids it leaves as they were."""
    kept = []
    for item_id, item in item_data.items():
        if item_id in names:
            item["name"] = names[item_id]["name"]
        else:
            kept.append(item_id)
    return sorted(kept)


def merge(item_data, curated, report):
    merged = {}
    for item_id, item in item_data.items():
        merged[item_id] = {
            "name": item["name"],
            "cost": item["cost"],
            "answers": [],
            "damage": None,
            "buildsInto": item["into"],
        }
    for item_id, row in sorted(curated.items()):
        known = item_data.get(item_id)
        if known is None:
            if row["isComponent"]:
                raise SyncError(f"item {item_id} ({row['name']}) is a component but the item "
                                "data does not list it")
            report(f"{item_id}: not in the item data, written from its row")
            into = []
        else:
            if row["isComponent"] and not known["into"]:
                raise SyncError(f"item {item_id} ({row['name']}) is a component but the item "
                                "data gives it no into")
            if known["name"] != row["name"]:
                report(f"{item_id}: name {known['name']!r} -> {row['name']!r}")
            if known["cost"] != row["cost"]:
                report(f"{item_id}: cost {known['cost']} -> {row['cost']}")
            into = known["into"] if row["isComponent"] else []
            if known["into"] and not row["isComponent"]:
                report(f"{item_id}: buildsInto {known['into']} -> [] (not a component)")
        merged[item_id] = {
            "name": row["name"],
            "cost": row["cost"],
            "answers": row["answers"],
            "damage": row["damage"],
            "buildsInto": into,
        }
    return merged


def render(version, merged):
    lines = ["{", '  "schemaVersion": 1,', f'  "note": {json_string(NOTE)},',
             f'  "patch": {json_string(version)},', '  "items": {']

    def array(name, values, last=False):
        end = "" if last else ","
        if not values:
            lines.append(f'      "{name}": []{end}')
            return
        lines.append(f'      "{name}": [')
        for i, value in enumerate(values):
            lines.append(f"        {value}{',' if i + 1 < len(values) else ''}")
        lines.append(f"      ]{end}")

    ids = sorted(merged)
    for n, item_id in enumerate(ids):
        item = merged[item_id]
        lines.append(f'    "{item_id}": {{')
        lines.append(f'      "name": {json_string(item["name"])},')
        lines.append(f'      "cost": {item["cost"]},')
        array("answers", [json_string(a) for a in item["answers"]])
        damage = "null" if item["damage"] is None else json_string(item["damage"])
        lines.append(f'      "damage": {damage},')
        array("buildsInto", [str(i) for i in item["buildsInto"]])
        lines.append(f'      "isComponent": {"true" if item["buildsInto"] else "false"}')
        lines.append("    }" + ("," if n + 1 < len(ids) else ""))
    lines += ["  }", "}"]
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--item-data", required=True, type=Path, help="Data Dragon item.json")
    parser.add_argument("--names", type=Path,
                        help="Data Dragon item.json whose names replace those of the item data")
    parser.add_argument("--curated", type=Path, default=ROOT / "tools" / "items_curated.tsv")
    parser.add_argument("--output", type=Path,
                        default=ROOT / "src" / "recommend" / "data" / "items.json")
    args = parser.parse_args()
    try:
        curated = read_curated(args.curated)
        version, item_data = read_item_data(args.item_data)
        if args.names:
            names_version, names = read_item_data(args.names)
            kept = rename(item_data, names)
            print(f"names of patch {names_version} for {len(item_data) - len(kept)} items; "
                  f"{len(kept)} keep the names of patch {version}: {' '.join(map(str, kept))}")
        merged = merge(item_data, curated, lambda line: print(f"override {line}"))
    except (SyncError, OSError, ValueError) as error:
        print(f"sync_items: {error}", file=sys.stderr)
        return 1
    args.output.write_bytes(render(version, merged))
    print(f"wrote {args.output}: {len(merged)} items, patch {version}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
