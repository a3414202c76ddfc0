#!/usr/bin/env python3
"""Checks that the player's areas include only the areas below them.

The areas of game/, lowest first; the areas of one layer may include each
other. Anything that is not an area (the library, the system) is always
allowed. An include that breaks the order fails, unless it is one of the
known breaks listed in tools/gamelayers-known.txt, which only ever shrinks.

Usage: gamelayers.py [ROOT]   (ROOT defaults to the checkout holding this file)
"""
import os
import re
import sys

LAYERS = [
    ["messages"],
    ["base"],
    ["data"],
    ["sound"],
    ["presentation"],
    ["events", "map"],
    ["startup"],
]
RANK = {area: rank for rank, layer in enumerate(LAYERS) for area in layer}
INCLUDE = re.compile(r'^\s*#\s*include\s+"(\w+)/([^"]+)"')


def breaks(game):
    for area in RANK:
        folder = os.path.join(game, area)
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as source:
                for line in source:
                    match = INCLUDE.match(line)
                    if match and RANK.get(match.group(1), -1) > RANK[area]:
                        yield "%s/%s -> %s/%s" % (area, name, match.group(1), match.group(2))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    known_path = os.path.join(root, "tools", "gamelayers-known.txt")
    with open(known_path, encoding="utf-8") as listed:
        known = {line.strip() for line in listed if line.strip() and not line.startswith("#")}
    game = os.path.join(root, "game")
    unplaced = sorted(name for name in os.listdir(game) if os.path.isdir(os.path.join(game, name)) and name not in RANK)
    for name in unplaced:
        print("gamelayers: game/%s/ has no place in the layers; add it to LAYERS" % name)
    found = set(breaks(game))
    for mended in sorted(known - found):
        print("gamelayers: mended, drop it from gamelayers-known.txt: " + mended)
    new = sorted(found - known)
    for entry in new:
        print("gamelayers: include against the layer order: " + entry)
    if new or unplaced:
        print("gamelayers: the order, lowest first: " + " <- ".join(", ".join(layer) for layer in LAYERS))
        return 1
    print("gamelayers: %d areas in order, %d known breaks left" % (len(RANK), len(found)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
