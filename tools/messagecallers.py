#!/usr/bin/env python3
"""Checks that every key of the UI message table is looked up by the player.

A key counts as looked up when a source file of game/ outside messages/
writes it as a wide literal (adjacent literals joined), or writes a literal
that a number is appended to (L"ボタン" + std::to_wstring(n) looks up
"ボタン1" to "ボタン15"). Keys still without a caller are listed in
tools/messagecallers-known.txt, which only ever shrinks.

Usage: messagecallers.py [ROOT]   (ROOT defaults to the checkout holding this file)
"""
import os
import re
import sys

LITERAL = r'L"((?:[^"\\\n]|\\.)*)"'
ROW = re.compile(r'\{\s*' + LITERAL + r'\s*,\s*' + LITERAL + r'\s*\}')
# One wide literal or several side by side.
LITERALS = re.compile(LITERAL + r'(?:\s*' + LITERAL + r')*')
PIECE = re.compile(LITERAL)
NUMBERED = re.compile(LITERAL + r'\s*\+\s*std::to_wstring\(')


def keys(game):
    folder = os.path.join(game, "messages")
    for name in sorted(os.listdir(folder)):
        if name.startswith("MessageRows") and name.endswith(".cpp"):
            with open(os.path.join(folder, name), encoding="utf-8") as source:
                for match in ROW.finditer(source.read()):
                    yield match.group(1)


def callers(game):
    whole, numbered = set(), set()
    for folder, _, names in os.walk(game):
        if os.path.basename(folder) == "messages":
            continue
        for name in names:
            if not name.endswith((".cpp", ".h")):
                continue
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as source:
                text = source.read()
            for match in LITERALS.finditer(text):
                whole.add("".join(PIECE.findall(match.group(0))))
            numbered.update(NUMBERED.findall(text))
    return whole, numbered


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    game = os.path.join(root, "game")
    whole, numbered = callers(game)
    with open(os.path.join(root, "tools", "messagecallers-known.txt"), encoding="utf-8") as known_file:
        known = {line.rstrip("\n") for line in known_file if line.strip() and not line.startswith("#")}
    uncalled = [key for key in keys(game)
                if key not in whole and not any(key.startswith(p) and key[len(p):].isdigit() for p in numbered)]
    new = [key for key in uncalled if key not in known]
    gone = sorted(known - set(uncalled))
    for key in new:
        print("no caller looks up: " + key)
    for key in gone:
        print("has a caller now, drop it from tools/messagecallers-known.txt: " + key)
    return 1 if new or gone else 0


if __name__ == "__main__":
    sys.exit(main())
