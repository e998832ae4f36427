#!/usr/bin/env python3
"""tools/sync_items.py: the committed items.json is its output for the fixture item data."""

import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SOURCE = Path(os.environ.get("QF_SOURCE_DIR", Path(__file__).resolve().parents[3]))
FIXTURES = Path(os.environ.get("QF_FIXTURES", SOURCE.parent / "shared" / "fixtures"))
SCRIPT = SOURCE / "tools" / "sync_items.py"
ITEM_DATA = FIXTURES / "ddragon" / "16.4.1_ko_KR" / "item.json"
NAME_DATA = FIXTURES / "ddragon" / "15.22.1_en_US" / "item.json"
HEADER = "# id\tname\tcost\tanswers\tdamage\tisComponent\n"


def run(*args):
    return subprocess.run([sys.executable, str(SCRIPT), *map(str, args)],
                          capture_output=True, text=True, check=False)


class SyncItems(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tmp = Path(self.dir.name)

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, text):
        path = self.tmp / name
        path.write_text(text, encoding="utf-8")
        return path

    def test_reproduces_the_committed_file(self):
        out = self.tmp / "items.json"
        result = run("--item-data", ITEM_DATA, "--names", NAME_DATA, "--output", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        committed = (SOURCE / "src" / "recommend" / "data" / "items.json").read_bytes()
        self.assertEqual(out.read_bytes(), committed)
        self.assertEqual(result.stdout.splitlines()[:-1], [
            "names of patch 15.22.1 for 639 items; 49 keep the names of patch 16.4.1: "
            "1090 1091 1092 1093 1094 1200 1201 1202 1203 1204 1205 1206 1207 1208 1209 1220 "
            "1221 1222 1505 1524 2001 2002 2007 2008 2510 2512 2517 2520 2522 2523 2524 2525 "
            "2526 2530 3097 6032 222510 222512 222517 222522 222523 222524 222525 222526 "
            "222530 223069 228009 322526 322530",
            "override 1120: not in the item data, written from its row",
            "override 2421: buildsInto [3157] -> [] (not a component)",
            "override 2517: name '\ub05d\uc5c6\ub294 \uac08\ub9dd' -> 'Endless Hunger'",
            "override 2524: name '\ubc34\ub4e4\ud30c\uc774\ud504' -> 'Bandlepipes'",
            "override 2525: name '\uc6d0\ud615\uc9c8 \uc548\uc804\ubca8\ud2b8' -> "
            "'Protoplasm Harness'",
            "override 2525: cost 2500 -> 2600",
            "override 3068: cost 2700 -> 2800",
            "override 6609: cost 3100 -> 3000",
        ])
        self.assertEqual(result.stdout.splitlines()[-1].split(": ", 1)[1],
                         "689 items, patch 16.4.1")

    def test_names_from_other_item_data(self):
        item_data = self.write("item.json", json.dumps({
            "version": "16.4.1",
            "data": {
                "3075": {"name": "\uac00\uc2dc \uac11\uc637", "gold": {"total": 2450}},
                "2510": {"name": "\ud669\ud63c\uacfc \uc0c8\ubcbd", "gold": {"total": 3100}},
                "1029": {"name": "\ucc9c \uac11\uc637", "gold": {"total": 300},
                         "into": ["3075"]},
            },
        }))
        names = self.write("names.json", json.dumps({
            "version": "15.22.1",
            "data": {
                "3075": {"name": "Thornmail", "gold": {"total": 2700}, "into": ["1"]},
                "1029": {"name": "Cloth Armour", "gold": {"total": 1}},
                "1001": {"name": "Boots", "gold": {"total": 300}},  # not written
            },
        }))
        curated = self.write("curated.tsv", HEADER +
                             "1029\tCloth Armor\t300\tarmor\tnone\ttrue\n")
        out = self.tmp / "items.json"
        result = run("--item-data", item_data, "--names", names, "--curated", curated,
                     "--output", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines()[:-1], [
            "names of patch 15.22.1 for 2 items; 1 keep the names of patch 16.4.1: 2510",
            "override 1029: name 'Cloth Armour' -> 'Cloth Armor'",
        ])
        # Only the names move: ids, costs and build paths stay those of the item data.
        written = json.loads(out.read_bytes().decode("utf-8"))
        self.assertEqual(written["patch"], "16.4.1")
        self.assertEqual({k: (v["name"], v["cost"], v["buildsInto"])
                          for k, v in written["items"].items()}, {
            "1029": ("Cloth Armor", 300, [3075]),
            "2510": ("\ud669\ud63c\uacfc \uc0c8\ubcbd", 3100, []),
            "3075": ("Thornmail", 2450, []),
        })
        self.assertIn('"name": "\ud669\ud63c\uacfc \uc0c8\ubcbd",',
                      out.read_bytes().decode("utf-8"))
        # Name data the script cannot read stops it, naming that file.
        bad = self.write("bad.json", json.dumps({"data": {}}))
        out.unlink()
        result = run("--item-data", item_data, "--names", bad, "--curated", curated,
                     "--output", out)
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"{bad}: no version", result.stderr)
        self.assertFalse(out.exists())

    def test_small_item_data(self):
        item_data = self.write("item.json", json.dumps({
            "version": "9.9.9",
            "data": {
                "223075": {"name": "Thornmail", "gold": {"total": 2500}},
                "3075": {"name": "Old \"Thorn\" \\mail\u0001", "gold": {"total": 2700},
                         "into": ["223075"]},
                "1029": {"name": "<b>Cloth</b> Armor\u2014", "gold": {"total": 300},
                         "into": ["3075", "3075", "1031"]},
            },
        }))
        curated = self.write("curated.tsv", HEADER +
                             "3075\tThornmail\t2450\tarmor,antiheal\tnone\tfalse\n"
                             "1120\tDoran's Helm\t450\tarmor,mr\tnone\tfalse\n")
        out = self.tmp / "items.json"
        result = run("--item-data", item_data, "--curated", curated, "--output", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines()[:-1], [
            "override 1120: not in the item data, written from its row",
            "override 3075: name 'Old \"Thorn\" \\\\mail\\x01' -> 'Thornmail'",
            "override 3075: cost 2700 -> 2450",
            "override 3075: buildsInto [223075] -> [] (not a component)",
        ])
        text = out.read_bytes().decode("utf-8")
        body = text.split('"items": {\r\n', 1)[1]
        self.assertEqual(body, "\r\n".join([
            '    "1029": {',
            '      "name": "<b>Cloth</b> Armor\u2014",',
            '      "cost": 300,',
            '      "answers": [],',
            '      "damage": null,',
            '      "buildsInto": [',
            '        3075,',
            '        3075,',
            '        1031',
            '      ],',
            '      "isComponent": true',
            '    },',
            '    "1120": {',
            '      "name": "Doran\'s Helm",',
            '      "cost": 450,',
            '      "answers": [',
            '        "armor",',
            '        "mr"',
            '      ],',
            '      "damage": null,',
            '      "buildsInto": [],',
            '      "isComponent": false',
            '    },',
            '    "3075": {',
            '      "name": "Thornmail",',
            '      "cost": 2450,',
            '      "answers": [',
            '        "armor",',
            '        "antiheal"',
            '      ],',
            '      "damage": null,',
            '      "buildsInto": [],',
            '      "isComponent": false',
            '    },',
            '    "223075": {',
            '      "name": "Thornmail",',
            '      "cost": 2500,',
            '      "answers": [],',
            '      "damage": null,',
            '      "buildsInto": [],',
            '      "isComponent": false',
            '    }',
            '  }',
            '}',
            '',
        ]))
        self.assertIn('\r\n  "patch": "9.9.9",\r\n', text)
        # Names are JSON-escaped.
        item_data2 = self.write("item2.json", json.dumps({
            "version": "1", "data": {"1": {"name": "a\"b\\c\u0001\n", "gold": {"total": 0}}}}))
        self.assertEqual(run("--item-data", item_data2, "--curated",
                             self.write("none.tsv", HEADER), "--output", out).returncode, 0)
        self.assertIn('"name": "a\\"b\\\\c\\u0001\\n",', out.read_text(encoding="utf-8"))

    def test_failures(self):
        item_data = self.write("item.json", json.dumps({
            "version": "9.9.9",
            "data": {"1029": {"name": "Cloth Armor", "gold": {"total": 300}}}}))
        cases = [
            ("1029\tCloth Armor\t300\tarmor\tnone\ttrue\n",
             "item 1029 (Cloth Armor) is a component but the item data gives it no into"),
            ("1031\tChain Vest\t800\tarmor\tnone\ttrue\n",
             "item 1031 (Chain Vest) is a component but the item data does not list it"),
            ("1029\tCloth Armor\t300\tmagic\tnone\tfalse\n", "unknown answer 'magic'"),
            ("1029\tCloth Armor\t300\tarmor\tAD\tfalse\n", "unknown damage kind 'AD'"),
            ("1029\tCloth Armor\t300\tarmor\tnone\n", "expected 6 tab-separated columns"),
        ]
        out = self.tmp / "items.json"
        for row, message in cases:
            with self.subTest(row=row):
                curated = self.write("curated.tsv", HEADER + row)
                result = run("--item-data", item_data, "--curated", curated, "--output", out)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                self.assertFalse(out.exists())

    def test_item_data_the_tag_reader_would_refuse(self):
        # Each would otherwise reach items.json as a value the store cannot load, or as ids
        # nobody listed (a text iterated digit by digit).
        cloth = {"name": "Cloth Armor", "gold": {"total": 300}}
        cases = [
            ({"1029": dict(cloth, into="3075")}, "item 1029 has an into that is not a list"),
            ({"1029": dict(cloth, into=["-5"])}, "item 1029 has an into that is not a list"),
            ({"1029": dict(cloth, into=[3075])}, "item 1029 has an into that is not a list"),
            ({"1029": dict(cloth, into=["4294967296"])},
             "item 1029 has an into that is not a list"),
            ({"4294967296": cloth}, "item key '4294967296' is not an id"),
            ({"1029": dict(cloth, gold={"total": 4294967296})},
             "item 1029 has a gold.total that is not a whole number"),
            ({"1029": dict(cloth, gold={"total": "300"})},
             "item 1029 has a gold.total that is not a whole number"),
            ({"1029": dict(cloth, name=7)}, "item 1029 has a name that is not a text"),
        ]
        empty = self.write("none.tsv", HEADER)
        out = self.tmp / "items.json"
        for data, message in cases:
            with self.subTest(data=data):
                item_data = self.write("item.json", json.dumps({"version": "1", "data": data}))
                result = run("--item-data", item_data, "--curated", empty, "--output", out)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                self.assertFalse(out.exists())
        row = HEADER + "1029\tCloth Armor\t4294967296\tarmor\tnone\tfalse\n"
        result = run("--item-data", self.write("item.json", json.dumps(
            {"version": "1", "data": {"1029": cloth}})), "--curated",
            self.write("big.tsv", row), "--output", out)
        self.assertEqual(result.returncode, 1)
        self.assertIn("id and cost must be decimal numbers", result.stderr)


if __name__ == "__main__":
    unittest.main()
